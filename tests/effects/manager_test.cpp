// The effects manager on small fixture libraries (fixture_plugin.cpp) and on
// the project's own plug-in, found beside this test program.
#include <gtest/gtest.h>

#include <string.h>
#include <unistd.h>

#include <string>

#include "core/core.h"
#include "effects/effects.h"
#include "pack/pack.h"
#include "test_support.h"

namespace {

// QUELM_EFFECTS_FIXTURES is the folder the build puts the fixture libraries in.
std::string fixture(const char* name) { return std::string(QUELM_EFFECTS_FIXTURES) + "/" + name; }

// SetUp sends the manager's message boxes into boxes() and takes the manager's interface. TearDown
// closes it and restores the default library name, so no test inherits a loaded library or a
// fixture name.
class EffectsManager : public ::testing::Test {
 protected:
  void SetUp() override {
    boxes().clear();
    platSetMessageHook(captureBox);
    interfaces.effects = getEffectsInterface();
  }
  void TearDown() override {
    interfaces.effects->close();
    effectsSetLibraryName(nullptr);
    platSetMessageHook(nullptr);
  }
  // The name is kept in path_, so the pointer handed to the manager stays valid until the next
  // open.
  void open(const std::string& library) {
    path_ = library;
    effectsSetLibraryName(path_.c_str());
    interfaces.effects->open();
  }
  // Finds the name and expects the manager's box for a miss.
  void expectNotFound(const char* name) {
    // Cleared first, so exactly the box from this lookup is counted.
    boxes().clear();
    EXPECT_EQ(nullptr, interfaces.effects->find(name)) << name;
    ASSERT_EQ(1u, boxes().size()) << name;
    EXPECT_EQ("unexpected error!", boxes()[0].caption);
    EXPECT_EQ(std::string("effect \"") + name + "\" not found!", boxes()[0].text);
  }
  std::string path_;
};

// The width field shows which fixture record came back: snow is 1, the first glow is 2 and the
// second glow is 3.
TEST_F(EffectsManager, FindsWholeNamesCaseSensitivelyAndTheFirstOfTwins) {
  open(fixture("fixture_list.so"));
  EXPECT_TRUE(boxes().empty());
  effectt* snow = interfaces.effects->find("snow");
  ASSERT_NE(nullptr, snow);
  EXPECT_STREQ("snow", snow->name);
  EXPECT_EQ(1, snow->width);
  effectt* glow = interfaces.effects->find("glow");
  ASSERT_NE(nullptr, glow);
  EXPECT_EQ(2, glow->width) << "the first of two records named glow";
  EXPECT_EQ(glow, interfaces.effects->find("glow")) << "the same record serves every lookup";
  EXPECT_TRUE(boxes().empty());

  // Case, a prefix, a longer name, a trailing space and the empty name each miss, and each miss
  // gives one box.
  for (const char* name : {"Glow", "SNOW", "glo", "glows", "snow ", ""}) expectNotFound(name);
}

// The fixture's setup copies the time of the record given to queryEffects. Seeing 42 shows that
// the record is the live shared interfaces, and the time is reset for later tests.
TEST_F(EffectsManager, ThePlugInReachesTheSystemThroughTheRecordItWasGiven) {
  open(fixture("fixture_list.so"));
  effectt* snow = interfaces.effects->find("snow");
  ASSERT_NE(nullptr, snow);
  interfaces.time = 42;
  snow->setup();
  EXPECT_EQ(42, snow->height);
  interfaces.time = 0;
}

TEST_F(EffectsManager, AListWhoseFirstRecordHasNoNameHoldsNothing) {
  open(fixture("fixture_empty.so"));
  EXPECT_TRUE(boxes().empty());
  expectNotFound("snow");
}

// The three cases are a missing path, a bare name that no library search finds, and a library that
// exports only queryEffect. Each leaves no list and a problem text, but shows no box on open.
TEST_F(EffectsManager, NoLibraryOrNoExportIsSilentAndEveryLookupMisses) {
  const std::string libraries[] = {fixture("no_such_effects.so"), "no_such_effects.so", fixture("fixture_no_export.so")};
  for (const std::string& library : libraries) {
    SCOPED_TRACE(library);
    boxes().clear();
    open(library);
    EXPECT_TRUE(boxes().empty()) << "no box for a missing library or export";
    EXPECT_EQ(nullptr, effectsListed());
    EXPECT_NE(std::string(), effectsProblem());
    expectNotFound("snow");
    // Closed inside the loop so that each library opens from a clean manager.
    interfaces.effects->close();
  }
}

// The whole list is refused with a single box, whether the fault is a null entry, a missing setup,
// or no null-named end within the limit.
TEST_F(EffectsManager, RefusesAListItCannotWalkSafelyOnceInWords) {
  struct caset {
    const char* library;
    const char* reason;
  };
  const caset cases[] = {
      {"fixture_null_entry.so", "entry 1 of its effect list is a null pointer"},
      {"fixture_no_setup.so", "effect \"rain\" has no setup function"},
      {"fixture_no_end.so", "no end (a record with a null name) within 256 records"},
  };
  for (const caset& c : cases) {
    SCOPED_TRACE(c.library);
    boxes().clear();
    open(fixture(c.library));
    ASSERT_EQ(1u, boxes().size());
    EXPECT_EQ("unexpected error!", boxes()[0].caption);
    EXPECT_EQ(0u, boxes()[0].text.find("effects plug-in " + fixture(c.library) + " refused: "));
    EXPECT_NE(std::string::npos, boxes()[0].text.find(c.reason)) << boxes()[0].text;
    EXPECT_EQ(nullptr, effectsListed());
    expectNotFound("snow");  // not even the records before the fault
    interfaces.effects->close();
  }
}

TEST_F(EffectsManager, FindsOurPlugInBesideTheProgramWhateverTheWorkingFolder) {
  char cwd[4096];
  ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
  // Opening from "/" shows that effects.so is found beside the test program, not in the working
  // folder.
  ASSERT_EQ(0, chdir("/"));
  effectsSetLibraryName(nullptr);  // "effects.so", as the demo loads it
  interfaces.effects->open();
  // The folder is restored before any check can stop the test, so later tests do not run in "/".
  ASSERT_EQ(0, chdir(cwd));
  ASSERT_NE(nullptr, effectsListed()) << effectsProblem();
  for (const char* name : {"plasma", "plasma_green", "tunnel", "tunnel_green"}) {
    effectt* e = interfaces.effects->find(name);
    ASSERT_NE(nullptr, e) << name;
    EXPECT_STREQ(name, e->name);
    EXPECT_NE(nullptr, e->setup);
  }
  EXPECT_TRUE(boxes().empty());
  // Unloaded, it finds nothing any more.
  interfaces.effects->close();
  // After close, lookups miss and show the not-found box again.
  expectNotFound("plasma");
}

// In a child: start-up with the list fixture in place of effects.so.
void startUpWithTheListFixture() {
  // In the child, boxes go to stderr instead of a vector that the parent cannot see.
  captureBoxesToStderr();
  static int zero = 0;
  // Start-up runs without a data pack.
  packUseNone();
  static const std::string library = fixture("fixture_list.so");
  effectsSetLibraryName(library.c_str());
  systemConfigt c{20000000, 60000000, &zero};
  interfacest* in = systemInit(&c);
  // Each failed check exits with its own status, from 1 to 4, so the parent's status tells which
  // check failed.
  if (in->effects != getEffectsInterface()) platExit(1);
  effectt* snow = in->effects->find("snow");
  if (!snow) platExit(2);
  if (snow->texture != 1) platExit(3);  // the heaps were open before the plug-in was asked
  // The plug-in was handed the record start-up returns.
  in->time = 7;
  snow->setup();
  if (snow->height != 7) platExit(4);
  // Shuts down before reporting success, so the shutdown must also finish without exiting early
  // for status 0 to come back.
  systemShutdown();
  platExit(0);
}

TEST(EffectsStartUpDeathTest, StartUpOpensTheManagerAfterTheOtherServices) {
  // The empty pattern matches any output, so only the exit status counts.
  EXPECT_EXIT(startUpWithTheListFixture(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
