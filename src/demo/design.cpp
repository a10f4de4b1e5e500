// What the demo reads of a loaded 2D animation: the length of its main
// timeline.
#include "anim2d/dzn.h"
#include "demo/demo_state.h"

int demoAnimationFrames(const designt* design) {
  if (!design || design->numMovies < 1 || !design->movies) return 0;
  const moviet* main = design->movies[0];
  return main ? main->numFrames : 0;
}
