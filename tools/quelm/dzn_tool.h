// What the quelm dzn actions share: starting the engine's services around a
// design file and loading it with the engine's own load.
#pragma once
#include <string>

struct designt;

struct dznToolt {
  std::string folder;  // the design's folder: clips and scenes it names are found there
  std::string member;  // its file name, served as the member of that name
  long size = 0;       // bytes
  designt* design = nullptr;
};

// Starts log, heaps, image, clip and scene services with members served
// from the file's folder, and loads the design. A file the engine refuses
// ends the tool with the demo's own message (exit status 255); a file that
// cannot be read gives false after a message.
bool dznToolLoad(const char* path, dznToolt* out);

// Bitmap kind names for people.
const char* dznKindName(int kind);

// commands.h cannot be included beside the DZN records: its sub-command
// record has the name of the DZN command record. What these files use of it:
int toolError(const char* command, const char* fmt, ...);
int cmdDzn(int argc, char** argv);

int cmdDznTrace(int argc, char** argv);
int cmdDznRender(int argc, char** argv);
