// The 3D content generators as the build runs them: each writes its members
// into the folder it is given, the same bytes every time and the same as
// the build wrote, and refuses a folder that is not there.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "scenes_support.h"

namespace {

struct generatort {
  const char* program;  // content/<program>/<program>
  std::vector<std::string> members;
};
const std::vector<generatort>& generators() {
  static const std::vector<generatort> list = {
      {"starfield", {"s1_camera.q9x", "s1_star.q9x", "star.tga"}},
      {"dna", {"s1_dna.q9x", "dnaenv.jpg", "dnamote.tga", "dnaback.jpg", "dnabacka.jpg"}},
      {"snow", {"s3_snow.q9x", "snow.jpg", "skyglow.jpg", "skyglowa.jpg", "flake.tga"}},
      {"logo3d", {"vrek.q9x", "logo3d.q9x", "chrome.jpg", "vrekbk.jpg", "vrekbka.jpg", "flare.tga"}},
      {"torus", {"s4_torus.q9x", "torusrim.jpg", "spark.tga"}},
      {"clips", {"rain.dv"}},
  };
  return list;
}

std::string programPath(const char* program) { return content3d::contentDir() + "/" + program + "/" + program; }

TEST(ContentGenerators, TwoRunsWriteTheSameBytesAsTheBuild) {
  for (const generatort& g : generators()) {
    SCOPED_TRACE(g.program);
    scratchFolder first("content3d-a"), second("content3d-b");
    ASSERT_EQ(0, runStatus("'" + programPath(g.program) + "' " + first.dir()));
    ASSERT_EQ(0, runStatus("'" + programPath(g.program) + "' " + second.dir()));
    for (const std::string& m : g.members) {
      std::vector<uint8_t> a = readFileBytes(first / m), b = readFileBytes(second / m);
      ASSERT_FALSE(a.empty()) << m << " was written";
      EXPECT_TRUE(a == b) << m << " differs between two runs";
      EXPECT_TRUE(a == readFileBytes(content3d::contentDir() + "/" + m)) << m << " differs from the build's";
    }
  }
}

// Members are named as the demo and its scenes ask for them, pictures and
// clips in 8.3 form; a scene's clip layer is authored as NAME.avi and played
// from NAME.dv.
TEST(ContentGenerators, MemberNamesAreShortAndUnique) {
  std::vector<std::string> all;
  for (const generatort& g : generators())
    for (const std::string& m : g.members) {
      size_t dot = m.find('.');
      bool scene = m.size() > 4 && m.compare(m.size() - 4, 4, ".q9x") == 0;
      if (!scene) {
        EXPECT_TRUE(dot != std::string::npos && dot <= 8 && m.size() - dot - 1 <= 3) << m;
      }
      EXPECT_EQ(std::string::npos, m.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ \\/")) << m;
      all.push_back(m);
    }
  std::sort(all.begin(), all.end());
  EXPECT_TRUE(std::adjacent_find(all.begin(), all.end()) == all.end()) << "two generators write one member";
}

TEST(ContentGenerators, AMissingFolderIsRefusedInWords) {
  for (const generatort& g : generators()) {
    SCOPED_TRACE(g.program);
    commandResultt r = runCapture("'" + programPath(g.program) + "' /nonexistent/folder 2>&1");
    EXPECT_EQ(2, r.status);
    EXPECT_EQ(std::string(g.program) + ": /nonexistent/folder: not a folder\n", r.output);
    r = runCapture("'" + programPath(g.program) + "' 2>&1");
    EXPECT_EQ(2, r.status);
    EXPECT_NE(std::string::npos, r.output.find("usage: ")) << r.output;
  }
}

}  // namespace
