// Small effects libraries for the manager's tests, one per FIXTURE kind:
//   FIXTURE_LIST       "snow", "glow", "glow" (a second one), then the end
//   FIXTURE_EMPTY      a list whose first record has a null name
//   FIXTURE_NO_EXPORT  exports only a misspelt queryEffect
//   FIXTURE_NULL_ENTRY "snow", then a null pointer where the end should be
//   FIXTURE_NO_SETUP   "snow", then "rain" without a setup function
//   FIXTURE_NO_END     more records than a list may hold, none with a null name
// A record's width tells the tests which record they got; setup copies the
// time of the interfaces record handed to queryEffects into its height, and
// "snow"'s texture tells whether the static heap was open when queryEffects
// ran (1) or not (0).
#include "core/interfaces.h"
#include "effects/effects.h"

#define FIXTURE_LIST 1
#define FIXTURE_EMPTY 2
#define FIXTURE_NO_EXPORT 3
#define FIXTURE_NULL_ENTRY 4
#define FIXTURE_NO_SETUP 5
#define FIXTURE_NO_END 6

static interfacest* fixtureGiven;

[[maybe_unused]] static effectt fixtureSnow = {"snow", nullptr, 1, 0, 0};
[[maybe_unused]] static effectt fixtureGlow = {"glow", nullptr, 2, 0, 0};
[[maybe_unused]] static effectt fixtureGlowAgain = {"glow", nullptr, 3, 0, 0};
[[maybe_unused]] static effectt fixtureRain = {"rain", nullptr, 4, 0, 0};
[[maybe_unused]] static effectt fixtureEnd = {nullptr, nullptr, 0, 0, 0};

static void fixtureSetup(effectt* e) { e->height = fixtureGiven ? int(fixtureGiven->time) : -1; }
static void fixtureSetupSnow(void) { fixtureSetup(&fixtureSnow); }
static void fixtureSetupGlow(void) { fixtureSetup(&fixtureGlow); }
static void fixtureSetupGlowAgain(void) { fixtureSetup(&fixtureGlowAgain); }

#if FIXTURE == FIXTURE_LIST
static effectt* fixtureList[] = {&fixtureSnow, &fixtureGlow, &fixtureGlowAgain, &fixtureEnd};
#elif FIXTURE == FIXTURE_EMPTY || FIXTURE == FIXTURE_NO_EXPORT
static effectt* fixtureList[] = {&fixtureEnd, &fixtureSnow};
#elif FIXTURE == FIXTURE_NULL_ENTRY
static effectt* fixtureList[] = {&fixtureSnow, nullptr};
#elif FIXTURE == FIXTURE_NO_SETUP
static effectt* fixtureList[] = {&fixtureSnow, &fixtureRain, &fixtureEnd};
#elif FIXTURE == FIXTURE_NO_END
static effectt* fixtureList[MAX_EFFECTS + 1];
#endif

static void fixtureQuery(effectt*** list, interfacest* in) {
  fixtureGiven = in;
  fixtureSnow.texture = in && in->mem && in->mem->temparea ? 1 : 0;
  fixtureSnow.setup = fixtureSetupSnow;
  fixtureGlow.setup = fixtureSetupGlow;
  fixtureGlowAgain.setup = fixtureSetupGlowAgain;
#if FIXTURE == FIXTURE_NO_END
  for (effectt*& e : fixtureList) e = &fixtureSnow;
#endif
  *list = fixtureList;
}

#if FIXTURE == FIXTURE_NO_EXPORT
extern "C" __attribute__((visibility("default"))) void queryEffect(effectt*** list, interfacest* in) {
  fixtureQuery(list, in);
}
#else
extern "C" __attribute__((visibility("default"))) void queryEffects(effectt*** list, interfacest* in) {
  fixtureQuery(list, in);
}
#endif
