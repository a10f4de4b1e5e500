// The quelm sub-commands. Each returns the process exit status.
#pragma once

struct commandt {
  const char* name;
  int (*run)(int argc, char** argv);  // argv[0] is the sub-command's name
  const char* summary;
};

int cmdVersion(int argc, char** argv);
int cmdDisasm(int argc, char** argv);
int cmdQ9x(int argc, char** argv);
int cmdScene(int argc, char** argv);
int cmdPack(int argc, char** argv);
int cmdImage(int argc, char** argv);
int cmdDv(int argc, char** argv);
int cmdOgg(int argc, char** argv);
int cmdDzn(int argc, char** argv);
int cmdEffect(int argc, char** argv);
int cmdMenu(int argc, char** argv);
int cmdPlay(int argc, char** argv);
int cmdCapture(int argc, char** argv);

// Prints "quelm NAME: " and the formatted text to stderr; returns 1.
int toolError(const char* command, const char* fmt, ...);
