// quelm ogg: the soundtrack as the demo hears it.
//   quelm ogg decode IN.ogg OUT.raw   the vorbis service's PCM, raw 16-bit LE stereo
//   quelm ogg play FILE               plays through the sound service, prints the clock
#include <stdio.h>
#include <string.h>

#include "cli.h"
#include "commands.h"
#include "member_source.h"
#include "core/core.h"
#include "core/errors.h"
#include "pack/pack.h"
#include "platform/platform.h"
#include "sound/kelb.h"
#include "sound/sound.h"
#include "sound/vorbis.h"

static const char usageText[] =
    "usage: quelm ogg decode [--pack ARCHIVE|PROGRAM] IN.ogg OUT.raw|-\n"
    "       quelm ogg play [--pack ARCHIVE|PROGRAM] IN.ogg\n"
    "\n"
    "IN.ogg is a file, or with --pack a member of a RAR archive or of a program\n"
    "carrying a data pack, named as the demo names it (\"music.ogg\").\n"
    "\n"
    "decode  writes the PCM the demo's Vorbis decoder yields, fed and decoded in\n"
    "        the same order as during playback: raw signed 16-bit little-endian,\n"
    "        channels interleaved (compare with: oggdec -R -b 16 -e 0 -s 1).\n"
    "play    plays the soundtrack on the demo's audio output (a running JACK\n"
    "        server first, else the default device) and prints the music clock\n"
    "        once a second until the data ends.\n";

static const clioptiont oggOptions[] = {{"--pack", true}, {nullptr, false}};

// Checks the file and sets up the heap and the tables the services need.
static bool prepareFile(const char* command, const char* path) {
  uint64_t size = 0;
  if (!cliInputFile(command, path, CLI_MEMBER_LIMIT, &size)) return false;
  interfaces.log = getLogInterface();
  interfaces.mem = getMemInterface();
  interfaces.file = diskMemberFiles(path, path);  // the vorbis service loads it by that name
  interfaces.vorbis = getVorbisInterface();
  interfaces.sound = getSoundInterface();
  interfaces.mem->init(int(size) + int(sizeof(vorbis_streamt) + sizeof(kelb_streamt)) + 4096);
  return true;
}

// The pack service on an archive or a program with a data pack, as the demo
// reads its own; checks that the member is there and whole.
static bool preparePack(const char* command, const char* pack, const char* member) {
  if (!memberUsePack(command, pack)) return false;
  interfaces.log = getLogInterface();
  interfaces.mem = getMemInterface();
  interfaces.mem->init(TEMP_SIZE + int(sizeof(vorbis_streamt) + sizeof(kelb_streamt)) + 4096);
  interfaces.file = getFileInterface();
  interfaces.file->init(nullptr);
  interfaces.vorbis = getVorbisInterface();
  interfaces.sound = getSoundInterface();
  uint32_t size = 0;
  return memberLoad(command, pack, member, false, &size);
}

static void warnFormat(const char* command, vorbis_streamt* stream) {
  if (stream->info.channels != 2 || stream->info.rate != SAMPLE_RATE)
    cliWarn(command, "the stream is %ld Hz with %s; the demo plays 44100 Hz stereo", stream->info.rate,
            cliCount(stream->info.channels, "channel").c_str());
}

static int decodeCommand(const char* pack, const char* in, const char* outPath) {
  if (!(pack ? preparePack("ogg", pack, in) : prepareFile("ogg", in))) return 1;
  clioutputt output;
  if (!cliOpenOutput("ogg", outPath, CLI_KIND_RAW, {pack ? pack : in}, &output)) return 1;
  vorbis_streamt* stream = interfaces.vorbis->open(in);
  if (!stream) {
    cliDiscardOutput(&output);
    return toolError("ogg", "%s: not an Ogg Vorbis stream the demo can play", in);
  }
  warnFormat("ogg", stream);
  FILE* out = output.file;

  // The callback's order: decode what was fed, then feed; once the data is
  // used up, decode until nothing more comes.
  static short buffer[DECODE_MAX_SAMPLES];
  const int channels = stream->info.channels;
  long long frames = 0;
  bool exhausted = false, ok = true;
  for (;;) {
    int n = interfaces.vorbis->decode(buffer, stream);
    if (n > 0) {
      ok = ok && fwrite(buffer, sizeof(short) * channels, size_t(n), out) == size_t(n);
      frames += n;
    } else if (exhausted) {
      break;
    }
    if (interfaces.vorbis->feed(stream) == -1) exhausted = true;
  }
  long rate = stream->info.rate > 0 ? stream->info.rate : long(SAMPLE_RATE);
  interfaces.vorbis->close(stream);
  if (!ok) {
    cliDiscardOutput(&output);
    return toolError("ogg", "cannot write %s", outPath);
  }
  if (!cliCloseOutput("ogg", &output)) return 1;
  fprintf(cliReport(), "%s: %s, %s, %.3f s\n", outPath, cliCount(frames, "frame").c_str(),
          cliCount(channels, "channel").c_str(), double(frames) / double(rate));
  return 0;
}

static int playCommand(const char* pack, const char* path) {
  if (!(pack ? preparePack("ogg", pack, path) : prepareFile("ogg", path))) return 1;
  vorbis_streamt* stream = interfaces.vorbis->open(path);
  if (!stream) return toolError("ogg", "%s: not an Ogg Vorbis stream the demo can play", path);
  warnFormat("ogg", stream);
  interfaces.sound->init();
  const char* device = soundOutputName();
  if (!device) {
    interfaces.sound->terminate();
    return toolError("ogg", "no audio output device (is a JACK server or a sound card there?)");
  }
  printf("playing %s on %s\n", path, device);
  fflush(stdout);
  uint32_t start = platTicks();
  kelb_streamt* out = interfaces.sound->openStream(stream);
  if (!out) {
    interfaces.sound->terminate();
    return 1;
  }
  // The device's own time beside the clock shows whether the output keeps
  // real time at all (an overloaded JACK server does not).
  double device0 = Pa_GetStreamTime(out->paStream);
  uint32_t next = 1000;
  while (soundStreamPlaying(out)) {
    uint32_t elapsed = platTicks() - start;
    if (elapsed >= next) {
      printf("clock %8.3f s   device %8.3f s   wall %8.3f s\n", interfaces.sound->getTime(out),
             Pa_GetStreamTime(out->paStream) - device0, elapsed / 1000.0);
      fflush(stdout);
      next += 1000;
    }
    platSleep(10);
  }
  printf("end clock %8.3f s   wall %8.3f s\n", interfaces.sound->getTime(out), (platTicks() - start) / 1000.0);
  if (int underflows = out->underflows.load())
    printf("the output ran dry %s: the device or the machine could not keep up\n",
           cliCount(underflows, "time").c_str());
  interfaces.sound->closeStream(out);
  interfaces.vorbis->close(stream);
  interfaces.sound->terminate();
  return 0;
}

int cmdOgg(int argc, char** argv) {
  if (argc < 2) {  // no action: the usage, as a reminder
    fputs(usageText, stderr);
    return CLI_USAGE;
  }
  if (!strcmp(argv[1], "--help") || !strcmp(argv[1], "-h")) {
    fputs(usageText, stdout);
    return 0;
  }
  bool decode = !strcmp(argv[1], "decode");
  if (!decode && strcmp(argv[1], "play") != 0) return cliUsageError("ogg", "unknown action %s", argv[1]);
  cliargst a;
  int status = cliParse("ogg", argc, argv, 2, oggOptions, usageText, &a);
  if (status >= 0) return status;
  if (decode && a.words.size() != 2) return cliUsageError("ogg", "decode takes IN.ogg and OUT.raw");
  if (!decode && a.words.size() != 1) return cliUsageError("ogg", "play takes IN.ogg");
  return decode ? decodeCommand(a.value("--pack"), a.words[0], a.words[1]) : playCommand(a.value("--pack"), a.words[0]);
}
