// Small helpers shared by the tests: watching the log and the message boxes,
// whole files, scratch folders, and running commands (the quelm tool above
// all).
#pragma once
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"

inline std::vector<std::string>& logLines() {
  static std::vector<std::string> lines;
  return lines;
}
inline void captureLog(const char* text) { logLines().push_back(text); }

struct boxt {
  std::string caption;
  std::string text;
};
inline std::vector<boxt>& boxes() {
  static std::vector<boxt> list;
  return list;
}
inline void captureBox(const char* caption, const char* text) { boxes().push_back({caption, text}); }

// Inside a death test: boxes go to stderr, where EXPECT_EXIT reads them.
inline void captureBoxesToStderr() {
  platSetMessageHook(nullptr);
  platSetMessageToStderr(true);
}

// ---- Files --------------------------------------------------------------------

// The whole file; empty when it cannot be read.
inline std::vector<uint8_t> readFileBytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return bytes;
  uint8_t buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  fclose(f);
  return bytes;
}
inline std::string readFileText(const std::string& path) {
  std::vector<uint8_t> bytes = readFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// False when the file cannot be written whole.
inline bool writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}

// A fresh folder /tmp/quelm-TAG-XXXXXX, removed with all it holds when the
// object ends in the process that made it (a forked death-test child that
// exits leaves it alone). Falls back to /tmp itself, never removed.
class scratchFolder {
 public:
  explicit scratchFolder(const std::string& tag) : owner_(getpid()) {
    std::string pattern = "/tmp/quelm-" + tag + "-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    dir_ = mkdtemp(name.data()) ? name.data() : "/tmp";
  }
  ~scratchFolder() {
    std::error_code ignored;
    if (dir_ != "/tmp" && getpid() == owner_) std::filesystem::remove_all(dir_, ignored);
  }
  scratchFolder(const scratchFolder&) = delete;
  scratchFolder& operator=(const scratchFolder&) = delete;

  // Leaves the folder in place, to look at after a failure.
  void keep() { owner_ = -1; }

  const std::string& dir() const { return dir_; }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  std::string operator/(const std::string& name) const { return path(name); }

 private:
  std::string dir_;
  pid_t owner_;
};

// ---- Commands -------------------------------------------------------------------

// The quelm tool of this build.
inline std::string quelmBinary() {
  const char* build = getenv("QUELM_BUILD_DIR");
  return std::string(build ? build : ".") + "/tools/quelm/quelm";
}

// Runs a shell command; its exit status, or -1 when it did not exit.
inline int runStatus(const std::string& command) {
  int status = system(command.c_str());
  return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs a shell command and keeps what it writes to stdout (add 2>&1 for
// stderr too); status as runStatus gives it.
struct commandResultt {
  int status;
  std::string output;
};
inline commandResultt runCapture(const std::string& command) {
  commandResultt r{-1, ""};
  FILE* p = popen(command.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  int status = pclose(p);
  r.status = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// ---- Where a box leads --------------------------------------------------------------

// A box's "(file NAME(N))" must lead a reader to the check that failed: line
// N of src/FOLDER/NAME.cpp is where the box's call writes __LINE__, and the
// box's own "(file NAME(%d))" text stands on it or within the three lines
// above. "" when it does; otherwise what was found instead.
inline std::string boxLeadsToItsCheck(const std::string& boxText, const std::string& folder) {
  size_t at = boxText.find(" (file ");
  if (at == std::string::npos) return "no \"(file \" in the text";
  size_t open = boxText.find('(', at + 7), close = boxText.find(')', open);
  if (open == std::string::npos || close == std::string::npos) return "no line number in the text";
  const std::string name = boxText.substr(at + 7, open - at - 7);
  const int line = atoi(boxText.substr(open + 1, close - open - 1).c_str());
#ifdef QUELM_SOURCE_DIR
  const std::string path = std::string(QUELM_SOURCE_DIR) + "/src/" + folder + "/" + name + ".cpp";
#else
  const std::string path = "src/" + folder + "/" + name + ".cpp";
#endif
  FILE* f = fopen(path.c_str(), "r");
  if (!f) return "no source file " + path;
  std::vector<std::string> lines;
  char buf[4096];
  while (fgets(buf, sizeof buf, f)) lines.push_back(buf);
  fclose(f);
  if (line < 1 || size_t(line) > lines.size()) return path + " has no line " + std::to_string(line);
  const std::string& target = lines[size_t(line) - 1];
  if (target.find("__LINE__") == std::string::npos) return path + ":" + std::to_string(line) + " is " + target;
  std::string window;
  for (int k = line - 3 > 1 ? line - 3 : 1; k <= line; k++) window += lines[size_t(k) - 1];
  if (window.find("(file " + name + "(%d))") == std::string::npos)
    return path + ":" + std::to_string(line) + " is not the box's call: " + window;
  return "";
}
