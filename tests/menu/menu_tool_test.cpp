// quelm menu from the command line: its usage, and a clean refusal where
// there is no display to show the menu on.
#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace {

TEST(MenuTool, UsageMisuseAndNoDisplay) {
  struct caset {
    const char* args;
    int status;
    const char* says;
  };
  const caset cases[] = {
      {"menu --help", 0, "usage: quelm menu"},
      {"menu now", 2, "usage: quelm menu"},
      {"menu", 1, "quelm menu: no display to show the menu on"},
  };
  for (const caset& c : cases) {
    commandResultt r = runCapture("env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER= '" + quelmBinary() + "' " +
                                  c.args + " 2>&1");
    EXPECT_EQ(c.status, r.status) << c.args << "\n" << r.output;
    EXPECT_NE(std::string::npos, r.output.find(c.says)) << c.args << "\n" << r.output;
  }
}

}  // namespace
