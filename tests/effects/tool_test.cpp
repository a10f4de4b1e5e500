// quelm effect: the plug-in's list, and one picture drawn as the demo draws it.
#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace {

// Width and height from a PNG file's header; 0 when it is not a PNG.
void pngSize(const std::string& path, int* width, int* height) {
  // Fills both sizes with 0 first, so a missing file or a file that is not a PNG leaves 0 x 0.
  std::vector<uint8_t> b = readFileBytes(path);
  *width = *height = 0;
  // A PNG opens with an 8-byte signature whose bytes 1 to 3 read "PNG", then the IHDR chunk. Its
  // big-endian width sits at bytes 16 to 19 and its height at bytes 20 to 23, so 24 bytes are the
  // least a header can have.
  if (b.size() < 24 || b[1] != 'P' || b[2] != 'N' || b[3] != 'G') return;
  *width = b[16] << 24 | b[17] << 16 | b[18] << 8 | b[19];
  *height = b[20] << 24 | b[21] << 16 | b[22] << 8 | b[23];
}

TEST(QuelmEffect, ListsThePlugInBesideIt) {
  commandResultt r = runCapture(quelmBinary() + " effect list");
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("plasma\nplasma_green\ntunnel\ntunnel_green\n", r.output);

  // A library that cannot be opened exits with status 1. find(...) == 0 checks only that the
  // message starts with this prefix; the loader's own reason after it is left unchecked.
  r = runCapture(quelmBinary() + " effect list --library /no/such/effects.so 2>&1");
  EXPECT_EQ(1, r.status);
  EXPECT_EQ(0u, r.output.find("quelm effect: no effects: /no/such/effects.so: ")) << r.output;
}

TEST(QuelmEffect, RendersAPictureAtItsOwnSizeOrTheScreen) {
  scratchFolder dir("effect");
  const std::string q = quelmBinary() + " effect render ";
  struct caset {
    std::string name, out, options;
    int width, height;
  };
  // With --time, tunnel comes out at its own 512 x 512. With --screen, plasma_green takes the 800
  // x 600 screen size instead.
  const caset cases[] = {
      {"tunnel", dir / "t.png", "--time 2.5", 512, 512},
      {"plasma_green", dir / "p.png", "--screen", 800, 600},
  };
  for (const caset& c : cases) {
    SCOPED_TRACE(c.name);
    commandResultt r = runCapture(q + c.name + " " + c.out + " " + c.options + " 2>&1");
    ASSERT_EQ(0, r.status) << r.output;
    int w, h;
    pngSize(c.out, &w, &h);
    EXPECT_EQ(c.width, w);
    EXPECT_EQ(c.height, h);
  }

  // An unknown name exits with 1 and lists every effect the plug-in has, in order.
  commandResultt r = runCapture(q + "snowfall " + dir / "s.png" + " 2>&1");
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos, r.output.find("snowfall: no such effect (the plug-in has: plasma, plasma_green, "
                                             "tunnel, tunnel_green)"))
      << r.output;
  // A missing output path, or a --time that is not a number, exits with 2, apart from the 1 for a
  // bad effect or library.
  EXPECT_EQ(2, runStatus(q + "tunnel 2>/dev/null"));
  EXPECT_EQ(2, runStatus(q + "tunnel " + dir / "t.png" + " --time soon 2>/dev/null"));
}

}  // namespace
