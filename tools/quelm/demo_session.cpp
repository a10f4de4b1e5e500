/*
 * Prepares the demo for the play and capture commands. sessionChooseSource runs first and picks
 * where members come from: a folder read wholly into memory and handed to the pack layer, or a
 * file tested for a RAR marker. After that, sessionMissingMembers can probe each member by loading
 * it into the temporary area. sessionStart brings up the system, display and parts;
 * sessionSoundtrack decodes the whole soundtrack to PCM; and sessionFirst turns a part and a time
 * into the demo's first jump and the music position.
 */
#include "demo_session.h"

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "commands.h"
#include "member_source.h"
#include "core/core.h"
#include "pack/pack.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "sound/vorbis.h"

namespace {

// The members of a folder source; the file service copies them, but their
// names must outlive the choice.
std::vector<std::string> folderNames;
// Parallel to folderNames: entry i holds the bytes of the file named folderNames[i]. The two
// vectors are cleared and filled together so their indices stay matched.
std::vector<std::vector<uint8_t>> folderBytes;

// Reads in 64 KiB chunks appended to *out, so this function sets no size limit. Returns false when
// the file cannot be opened or a read error occurs; in that case *out may hold a partial prefix.
bool sessionReadFile(const std::string& path, std::vector<uint8_t>* out) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return false;
  out->clear();
  uint8_t buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out->insert(out->end(), buf, buf + n);
  // fread returning 0 ends the loop both at end of file and on an error; ferror tells the two
  // apart.
  bool ok = !ferror(f);
  fclose(f);
  return ok;
}

// Every regular file whose name does not start with '.' becomes a member named by its bare file
// name, and subfolders are skipped. One unreadable file rejects the whole folder. Each error path
// prints through toolError and still returns false by way of the comma expression.
bool sessionUseFolder(const char* command, const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return toolError(command, "%s: cannot open the folder", folder.c_str()), false;
  folderNames.clear();
  folderBytes.clear();
  // readdir order is unspecified, so the members' order follows the directory listing rather than
  // the names.
  while (dirent* e = readdir(dir)) {
    std::string path = folder + "/" + e->d_name;
    if (e->d_name[0] == '.' || platIsDirectory(path.c_str())) continue;
    std::vector<uint8_t> bytes;
    if (!sessionReadFile(path, &bytes)) {
      closedir(dir);
      return toolError(command, "%s: cannot read the file", path.c_str()), false;
    }
    folderNames.push_back(e->d_name);
    folderBytes.push_back(std::move(bytes));
  }
  closedir(dir);
  // Pointers are taken only after the loop ends, because growing folderNames can move the
  // characters of short strings and would leave earlier c_str() pointers dangling.
  std::vector<packMembert> members;
  for (size_t i = 0; i < folderNames.size(); i++)
    members.push_back({folderNames[i].c_str(), folderBytes[i].data(), uint32_t(folderBytes[i].size())});
  packStatust status = packUseMembers(members.data(), int32_t(members.size()));
  if (status != PACK_OK) return toolError(command, "%s: %s", folder.c_str(), packStatusText(status)), false;
  return true;
}

}  // namespace

// Takes the directory part of the executable path, or "." when the path has no slash, and climbs
// two levels. For example, build/tools/quelm/quelm gives build/tools/quelm/../../quelmdemo.
std::string sessionDefaultProgram(void) {
  // The tool lives in <build>/tools/quelm/, the program in <build>/.
  std::string exe = platExePath();
  size_t slash = exe.rfind('/');
  std::string dir = slash == std::string::npos ? "." : exe.substr(0, slash);
  return dir + "/../../quelmdemo";
}

// Folders go to sessionUseFolder. Any other path goes through useArchiveOrProgram, which also
// reports whether the file starts with a RAR marker; the three branches below choose the message
// from that flag and the status.
bool sessionChooseSource(const char* command, const std::string& source) {
  if (platIsDirectory(source.c_str())) return sessionUseFolder(command, source);
  bool archive = false;
  packStatust status = useArchiveOrProgram(source.c_str(), &archive);
  if (status == PACK_CANNOT_OPEN && !archive) {
    toolError(command, "%s: cannot open the file", source.c_str());
    return false;
  }
  // For a program, any failure other than opening is reported as missing or damaged demo data. For
  // an archive, every failure gets only the plain status text.
  if (status != PACK_OK && !archive) {
    toolError(command, "%s: the demo data is missing or damaged: the file %s", source.c_str(), packStatusText(status));
    return false;
  }
  if (status != PACK_OK) {
    toolError(command, "%s: %s", source.c_str(), packStatusText(status));
    return false;
  }
  return true;
}

// Starts only the log, memory and file services. It then tries load.dzn, each member named in
// every part's load list up to its DEMO_LOAD_END entry, and the soundtrack. Names are not
// de-duplicated, so a member shared by two parts is reported twice.
std::vector<std::string> sessionMissingMembers(void) {
  interfaces.log = getLogInterface();
  interfaces.mem = getMemInterface();
  // The memory service is initialised only when no temporary area exists yet, so a second call
  // does not set it up again.
  if (!interfaces.mem->temparea) interfaces.mem->init(16);
  interfaces.file = getFileInterface();
  interfaces.file->init(nullptr);
  std::vector<std::string> names;
  names.push_back("load.dzn");
  for (const demoPartt& part : demoParts)
    for (const demoLoadt* load = part.loads; load->kind != DEMO_LOAD_END; load++)
      if (load->member) names.push_back(load->member);
  names.push_back(demoSoundtrack);
  std::vector<std::string> missing;
  for (const std::string& name : names)
    if (!packLoadFile(name.c_str(), interfaces.mem->temparea, TEMP_SIZE)) missing.push_back(name);
  return missing;
}

// Runs the steps in the program's order: system, display and title, then every part, and the
// temporary heap is closed only after all parts have loaded.
void sessionStart(int width, int height, int fullScreen, int renderer) {
  systemInit(&demoConfig);
  interfaces.video->open(width, height, 32, fullScreen, renderer);
  interfaces.video->setTitle(demoTitle);
  demoLoadParts();
  interfaces.tmem->close();
}

// When the stream cannot be opened, the track is empty with the defaults of 2 channels and 44100
// Hz. A stream that reports no channels or no rate also falls back to these values.
soundtrackt sessionSoundtrack(void) {
  soundtrackt track;
  // The static heap is set back afterwards: the stream's copy of the file
  // is not needed once the PCM is out.
  interfaces.mem->mark();
  vorbis_streamt* stream = interfaces.vorbis->open(demoSoundtrack);
  if (stream) {
    track.channels = stream->info.channels > 0 ? stream->info.channels : 2;
    track.rate = stream->info.rate > 0 ? int(stream->info.rate) : 44100;
    // The audio callback's order: decode what was fed, then feed; once the
    // data is used up, decode until nothing more comes.
    static short buffer[DECODE_MAX_SAMPLES];
    bool exhausted = false;
    // Each pass decodes, then feeds. Once a feed returns -1, decoding continues until a pass
    // yields no frames. Frames count per channel, so 1024 stereo frames append 2048 samples.
    for (;;) {
      int frames = interfaces.vorbis->decode(buffer, stream);
      if (frames > 0)
        track.samples.insert(track.samples.end(), buffer, buffer + size_t(frames) * track.channels);
      else if (exhausted)
        break;
      if (interfaces.vorbis->feed(stream) == -1) exhausted = true;
    }
    interfaces.vorbis->close(stream);
  }
  interfaces.mem->release();
  return track;
}

// There are two modes. With part < 0, demoPartAt maps the music time to a part and its start.
// Otherwise start is the sum of the earlier parts' lengths, and part time begins timeOffset after
// that start. Example: part lengths of 10 and 20, part 2 with offset 1.5, and at 3 give a start of
// 30 and a music position of 34.5.
bool sessionFirst(const char* command, int part, double at, demoJumpt* first, double* music) {
  if (part >= DEMO_PARTS) {
    toolError(command, "--part %d: the demo has parts 0 (the opening screen) to %d", part, DEMO_PARTS - 1);
    return false;
  }
  double start = 0;
  // Any negative part takes this path, not only -1.
  if (part < 0) {
    // A moment of the music: the part that plays then.
    part = demoPartAt(at, &start);
    if (part >= DEMO_PARTS) {
      toolError(command, "--at %.2f: the demo ends at %.2f s of music", at, start);
      return false;
    }
    *music = at;
  } else {
    for (int k = 0; k < part; k++) start += demoPartLength(k);
    // The accepted range excludes the offset: a 20 s part with offset 1.5 accepts only at < 18.5.
    const double length = demoPartLength(part) - demoParts[part].timeOffset;
    if (at >= length) {
      toolError(command, "--at %.2f: %s ends after %.2f s", at, sessionPartName(part), length);
      return false;
    }
    // Part time 0 lies the part's time offset after its start.
    *music = at > 0 ? start + demoParts[part].timeOffset + at : start;
  }
  *first = {.part = part, .atClock = 0, .partStart = start};
  return true;
}

// Any part outside 0..DEMO_PARTS-1 reads as "the end".
const char* sessionPartName(int part) { return part >= 0 && part < DEMO_PARTS ? demoParts[part].name : "the end"; }

bool sessionParseSize(const char* text, int* width, int* height) {
  int w = 0, h = 0;
  char x = 0, extra = 0;
  // The trailing %c catches extra text. "640x480" yields 3 fields and passes; "640x480p" yields 4
  // and "640" yields 1, and both fail. The separator may be x or X.
  if (sscanf(text, "%d%c%d%c", &w, &x, &h, &extra) != 3 || (x != 'x' && x != 'X')) return false;
  if (w < 16 || h < 16 || w > 8192 || h > 8192) return false;
  *width = w;
  *height = h;
  return true;
}
