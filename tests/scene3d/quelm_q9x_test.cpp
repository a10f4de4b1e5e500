// quelm q9x info on files written by the writer, on damaged files and on
// files that are not there.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "q9xwrite.h"
#include "test_support.h"

q9x::Scene sampleScene();

namespace {

typedef commandResultt Result;  // output: stdout and stderr

// Redirecting stderr into stdout lets each test compare error messages and normal output as one
// string; `args` reaches the shell as it stands.
Result quelm(const std::string& args) { return runCapture(quelmBinary() + " " + args + " 2>&1"); }

class QuelmQ9x : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* dir = getenv("TMPDIR");
    // The process id in the name keeps test processes running at the same time from writing to one
    // file; without TMPDIR the file goes in /tmp.
    path = std::string(dir ? dir : "/tmp") + "/quelm_q9x_test_" + std::to_string(getpid()) + ".q9x";
    std::string error;
    // An empty result means the writer failed and put its reason in `error`; the assertion then
    // stops the test before any file is saved.
    bytes = q9x::write(sampleScene(), &error);
    ASSERT_FALSE(bytes.empty()) << error;
  }
  // Some tests remove the file themselves first, and then this remove just fails without effect.
  void TearDown() override { remove(path.c_str()); }
  // Each call replaces the whole file, so one test can save several variants of the scene in turn.
  void save(const std::vector<uint8_t>& b) {
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(b.data(), 1, b.size(), f);
    fclose(f);
  }
  std::string path;
  std::vector<uint8_t> bytes;
};

TEST_F(QuelmQ9x, InfoPrintsTheScene) {
  save(bytes);
  Result r = quelm("q9x info " + path);
  EXPECT_EQ(0, r.status);
  // The header's byte count comes from the writer's output, so it follows any change in the file's
  // size.
  EXPECT_EQ(path + ": Q9X scene, " + std::to_string(bytes.size()) + " bytes\n" +
                "length: 4800 (30 frames, 1 s at 30 frames per second)\n"
                "speed 1.5, frame offset 0, start time -1, camera \"Camera01\"\n"
                "nodes: 8 (1 camera, 1 light)\n"
                "  \"Scene Root\" group\n"
                "    \"Camera01\" camera (type 2), eye (0, -10, 3), target (0, 0, 0), roll 0.1, fov 0.8\n"
                "        track eye: spline, 2 keys, frames 0 to 30\n"
                "        track target: linear, 3 keys, frames 0 to 30\n"
                "        track fov: spline, 1 key, frames 10 to 10\n"
                "        track roll: empty (kind 0)\n"
                "    \"Omni01\" light (type 3), at (5, 5, 10)\n"
                "    \"Arm\" group\n"
                "        track position: linear, 2 keys, frames 0 to 20\n"
                "        track rotation: spline, 2 keys, frames 0 to 20\n"
                "        track scale: empty (kind 0)\n"
                "      \"Box\" mesh 0, flags 0x41 BLEND_ALPHA FLAT\n"
                "      \"Nothing\" mesh (none)\n"
                "    \"Helper\" type 7 (not drawn), hidden\n"
                "    \"Floor\" mesh 1\n"
                "meshes: 2\n"
                "  0: 2 faces, 4 vertices, material 0, face normals, 4 texture coordinates (texture faces)\n"
                "  1: 1 face, 3 vertices, material 2, vertex normals\n"
                "materials: 3\n"
                "  0: diffuse (0.1, 0.8, 0.8), layer 0 maps\\water.avi, layer 1 alpha.jpg\n"
                "  1: none (a null entry in the material table)\n"
                "  2: diffuse (0.8, 0.8, 0.8), untextured\n",
            r.output);
}

TEST_F(QuelmQ9x, DamagedAndMissingFilesGiveAClearMessage) {
  std::vector<uint8_t> b = bytes;
  // Changing byte 3 makes the tool reject the file outright, with status 255 and the loader's
  // fatal message.
  b[3] = '?';
  save(b);
  Result r = quelm("q9x info " + path);
  EXPECT_EQ(255, r.status);
  EXPECT_EQ("fatal error!\nQ9X error: " + path + " not a Q9X file!\n", r.output);

  // Dropping the last 12 bytes is reported as damage to the relocation table.
  save(std::vector<uint8_t>(bytes.begin(), bytes.end() - 12));
  r = quelm("q9x info " + path);
  EXPECT_EQ(255, r.status);
  EXPECT_NE(std::string::npos, r.output.find("Q9X error: " + path + " is damaged: the relocation table's")) << r.output;

  // Relocation intact, a node's child count wrong: the loader cannot see it,
  // the tool must not follow it.
  b = bytes;
  uint32_t root;
  // The 4 bytes at offset 8 are read in host byte order and used as an offset from byte 8 to the
  // root's record, where one byte is then set to 1.
  memcpy(&root, &b[8], 4);
  b[8 + root + 156 + 2] = 1;
  save(b);
  r = quelm("q9x info " + path);
  // Status 1 marks the tool's own check, distinct from the loader's 255.
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("quelm q9x: " + path + " loads, but its records are damaged: node 0 (Scene Root): its children lie outside the data\n",
            r.output);

  remove(path.c_str());
  r = quelm("q9x info " + path);
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("quelm q9x: " + path + ": no such file\n", r.output);

  // The first argument is still opened as a file, so a missing file is reported before any member
  // is looked for.
  r = quelm("q9x info " + path + " scene.q9x");
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("quelm q9x: " + path + ": no such file\n", r.output);

  // With no subcommand the tool prints usage and exits with 2.
  r = quelm("q9x");
  EXPECT_EQ(2, r.status);
  EXPECT_NE(std::string::npos, r.output.find("usage: quelm q9x info FILE"));
}

TEST_F(QuelmQ9x, InfoReadsASceneMemberOfAPack) {
  std::string dir = path + ".d";
  ASSERT_EQ(0, system(("mkdir -p " + dir).c_str()));
  // `path` is pointed into the new folder so that TearDown also removes this scene.
  path = dir + "/sample.q9x";
  save(bytes);
  std::string pack = dir + "/data.rar";
  ASSERT_EQ(0, quelm("pack create " + pack + " " + path).status);

  Result r = quelm("q9x info " + pack + " sample.q9x");
  EXPECT_EQ(0, r.status) << r.output;
  // A match at position 0 means the output begins with the pack and member header.
  EXPECT_EQ(0u, r.output.find(pack + ": sample.q9x: Q9X scene, " + std::to_string(bytes.size()) + " bytes\n"))
      << r.output;
  EXPECT_NE(std::string::npos, r.output.find("  0: diffuse (0.1, 0.8, 0.8), layer 0 maps\\water.avi, layer 1 alpha.jpg\n"));

  r = quelm("q9x info " + pack + " absent.q9x");
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("quelm q9x: " + pack + " holds no member data\\absent.q9x\n", r.output);
  r = quelm("q9x info --pack " + pack + " absent.q9x");
  EXPECT_EQ("quelm q9x: " + pack + " holds no member data\\absent.q9x\n", r.output);

  // The scene file stands where a pack is expected and is refused as neither a RAR archive nor a
  // file carrying a pack.
  r = quelm("q9x info " + path + " sample.q9x");  // a scene file is not a pack
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos, r.output.find("is not a RAR archive and carries no data pack")) << r.output;
  remove(pack.c_str());
  remove(path.c_str());
  // The folder can be removed only once it is empty, so it goes last.
  remove(dir.c_str());
}

}  // namespace
