// Small helpers shared by the tests: watching the log and the message boxes.
#pragma once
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
