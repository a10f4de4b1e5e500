// What the demo reads of a loaded 2D animation: the length of its main
// timeline, from the first fields of the design record and of its first
// timeline as the DZN format lays them out.
#include <stddef.h>

#include "demo/demo_state.h"
#include "platform/sysptr.h"

namespace {

struct demoMovieHeadt {
  int32_t id;
  uint32_t frames;
  uint32_t layers;
  int32_t numFrames;
};
struct demoDesignHeadt {
  uint32_t bitmaps;
  int32_t numBitmaps;
  uint32_t shapes;
  int32_t numShapes;
  sysptr<sysptr<demoMovieHeadt>> movies;  // movies[0] is the main timeline
  int32_t numMovies;
};
static_assert(offsetof(demoDesignHeadt, movies) == 16, "the design's timelines follow its shapes");
static_assert(offsetof(demoMovieHeadt, numFrames) == 12, "a timeline's frame count follows its layers");

}  // namespace

int demoAnimationFrames(const designt* design) {
  const demoDesignHeadt* d = reinterpret_cast<const demoDesignHeadt*>(design);
  if (!d || d->numMovies < 1 || !d->movies) return 0;
  const demoMovieHeadt* main = d->movies[0];
  return main ? main->numFrames : 0;
}
