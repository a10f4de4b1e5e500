// A plug-in from a folder of its own (tests/effects/outside), built the way
// docs/plugins.md tells an outside author to: the engine's headers installed
// into a prefix with `cmake --install`, the plug-in configured against that
// prefix with find_package. The program then finds it as the demo finds
// effects.so, beside itself, and shows its picture at the time it is given.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "test_support.h"

namespace {

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// The pixel at (x, y) of a PNG, decoded by ffmpeg; {-1, -1, -1} when it cannot.
struct rgbt {
  int r, g, b;
};
rgbt pngPixel(const std::string& png, int x, int y, int width) {
  commandResultt r = runCapture("ffmpeg -v error -i " + quoted(png) + " -f rawvideo -pix_fmt rgb24 -");
  size_t at = (size_t(y) * width + x) * 3;
  if (r.status != 0 || r.output.size() < at + 3) return {-1, -1, -1};
  auto byte = [&](size_t i) { return int(uint8_t(r.output[i])); };
  return {byte(at), byte(at + 1), byte(at + 2)};
}

TEST(OutsidePlugIn, BuiltAgainstTheInstalledHeadersItIsFoundBesideTheProgramAndFollowsTheTime) {
  scratchFolder dir("outside");
  const std::string prefix = dir / "prefix", build = dir / "build", demo = dir / "demo";
  const std::string cmake = QUELM_CMAKE;

  // 1. The engine's public headers into a prefix, and nothing of its build.
  commandResultt r = runCapture(quoted(cmake) + " --install " + quoted(QUELM_BUILD_DIR) + " --prefix " +
                                quoted(prefix) + " 2>&1");
  ASSERT_EQ(0, r.status) << r.output;
  for (const char* header : {"core/interfaces.h", "effects/effects.h", "render/render_types.h", "platform/sysptr.h"})
    EXPECT_TRUE(std::filesystem::exists(prefix + "/include/quelm/" + header)) << header;
  EXPECT_TRUE(std::filesystem::exists(prefix + "/lib/cmake/QuelmPlugin/QuelmPluginConfig.cmake"));
  EXPECT_FALSE(std::filesystem::exists(prefix + "/include/quelm/core/core.h")) << "only the plug-in's headers";

  // 2. The plug-in, from its own folder, against that prefix only. Its
  // warnings are on: the headers must be quiet in an outside build too.
  r = runCapture(quoted(cmake) + " -S " + quoted(std::string(QUELM_SOURCE_DIR) + "/tests/effects/outside") +
                 " -B " + quoted(build) + " -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH=" + quoted(prefix) +
                 " 2>&1 && " + quoted(cmake) + " --build " + quoted(build) + " 2>&1");
  ASSERT_EQ(0, r.status) << r.output;
  EXPECT_EQ(std::string::npos, r.output.find("warning")) << r.output;

  // 3. Beside a program, under the name the program looks for.
  std::filesystem::create_directories(demo);
  std::filesystem::copy_file(quelmBinary(), demo + "/quelm");
  std::filesystem::copy_file(build + "/effects.so", demo + "/effects.so");
  std::filesystem::permissions(demo + "/quelm", std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
  r = runCapture(quoted(demo + "/quelm") + " effect list 2>&1");
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("glow\n", r.output);

  // 4. Drawn by the engine's renderer: the orb's heart at full breath (time
  // 0.5) and at its dimmest (time 1.5), the night around it at both.
  struct caset {
    const char* time;
    rgbt heart;
  };
  const caset cases[] = {{"0.5", {255, 190, 90}}, {"1.5", {97, 70, 47}}};
  for (const caset& c : cases) {
    SCOPED_TRACE(c.time);
    const std::string png = dir / (std::string("glow") + c.time + ".png");
    r = runCapture(quoted(demo + "/quelm") + " effect render glow " + quoted(png) + " --time " + c.time + " 2>&1");
    ASSERT_EQ(0, r.status) << r.output;
    rgbt heart = pngPixel(png, 32, 32, 64), corner = pngPixel(png, 0, 0, 64);
    EXPECT_NEAR(c.heart.r, heart.r, 3);
    EXPECT_NEAR(c.heart.g, heart.g, 3);
    EXPECT_NEAR(c.heart.b, heart.b, 3);
    EXPECT_NEAR(12, corner.r, 3);
    EXPECT_NEAR(6, corner.g, 3);
    EXPECT_NEAR(24, corner.b, 3);
  }
}

}  // namespace
