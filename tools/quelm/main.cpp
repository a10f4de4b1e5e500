// quelm: the engine's own modules exposed on files.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "cli.h"
#include "commands.h"
#include "dvwrite.h"
#include "platform/platform.h"

// This table serves both dispatch and help: usage prints the entries in this order, and main runs
// every entry whose name equals argv[1].
static const commandt commands[] = {
    {"version", cmdVersion, "print the banner of every engine library"},
    {"disasm", cmdDisasm, "disassemble x86 code as a crash report shows it"},
    {"pack", cmdPack, "build data packs, list and extract their members as the demo does"},
    {"image", cmdImage, "decode a JPEG or TGA picture as the demo loads it"},
    {"q9x", cmdQ9x, "show what a Q9X scene file holds; import scenes from 3D tools (glTF, OBJ, ...)"},
    {"scene", cmdScene, "evaluate a scene's camera and matrices, or draw it into a picture, as the demo does"},
    {"dv", cmdDv, "make DV video clips; show their frames as the demo decodes them"},
    {"dzn", cmdDzn, "show, trace and render 2D animations (DZN) as the demo plays them"},
    {"ogg", cmdOgg, "decode, measure or play a soundtrack as the demo does"},
    {"effect", cmdEffect, "list the effects plug-in's effects; render one to PNG"},
    {"menu", cmdMenu, "show the start-up menu over the desktop and print the settings it returns"},
    {"play", cmdPlay, "play the demo from any part and moment, with keys to pause and seek"},
    {"capture", cmdCapture, "render the demo offline into a video file (or PNG frames)"},
};

static void usage(FILE* out) {
  fprintf(out,
          "usage: quelm COMMAND [ARGS...]\n"
          "\n"
          "The Quelm demo system's tool: looks at data files exactly as the demo will.\n"
          "\n"
          "commands:\n");
  for (const commandt& c : commands) fprintf(out, "  %-10s %s\n", c.name, c.summary);
  fprintf(out, "\nquelm COMMAND --help shows a command's own usage.\n");
}

int toolError(const char* command, const char* fmt, ...) {
  fprintf(stderr, "quelm %s: ", command);
  va_list args;
  va_start(args, fmt);
  vfprintf(stderr, fmt, args);
  va_end(args);
  fputc('\n', stderr);
  return 1;
}

int main(int argc, char** argv) {
  // Error boxes from the engine's modules become lines on stderr.
  platSetMessageToStderr(true);
  if (argc < 2) {
    usage(stderr);
    return CLI_USAGE;
  }
  // The video libraries' own warnings (libswscale's, ...) only on request.
  bool verbose = false;
  // The scan for --verbose stops at a "--" argument. The flag stays in argv, so the command still
  // receives it.
  for (int i = 1; i < argc && strcmp(argv[i], "--"); i++) verbose = verbose || !strcmp(argv[i], "--verbose");
  dvLibraryMessages(verbose);
  // -1 means no command ran; a command that itself returns a negative status is also reported as
  // unknown.
  int status = -1;
  if (!strcmp(argv[1], "--help") || !strcmp(argv[1], "-h") || !strcmp(argv[1], "help")) {
    usage(stdout);
    status = 0;
  } else if (!strcmp(argv[1], "--version")) {
    // --version runs the version command with an argc of 1, so any later arguments are not passed
    // to it.
    status = cmdVersion(1, argv);
  } else {
    for (const commandt& c : commands)
      if (!strcmp(argv[1], c.name)) status = c.run(argc - 1, argv + 1);
  }
  if (status < 0) {
    fprintf(stderr, "quelm: unknown command '%s'\n\n", argv[1]);
    usage(stderr);
    return CLI_USAGE;
  }
  // Data and reports on standard output that could not be written make the
  // run a failure (a full disk, a closed pipe).
  if (!cliFinishStdout() && status == 0) status = CLI_FAILED;
  return status;
}
