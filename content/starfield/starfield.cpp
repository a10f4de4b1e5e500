// starfield OUTDIR: part 1's star field after the cut.
//
//   s1_camera.q9x  only "Camera01": it hangs just beyond the far end of the
//                  stars' course (y = 1050) and looks back along -y, so the
//                  500 stars the program flies along +y rush at the viewer;
//                  it sways and rolls slowly on spline keys.
//   s1_star.q9x    the star: its first node is a small quad that the program
//                  draws 500 times with the node's matrix set to each star's
//                  place; a billboard, added to the frame without writing
//                  depth, showing star.tga.
//   star.tga       the star's glow: a white core in an ice-blue halo with
//                  faint cross spikes, alpha falling softly to nothing.
#include <math.h>

#include "artdirection.h"
#include "generator.h"
#include "keys.h"
#include "render/render_types.h"

namespace {

const char* const PROGRAM = "starfield";

// The course the program gives its stars: x and z in (-250, 250], y from
// -100 up to 1000, where each star starts again.
const float FIELD_HALF_WIDTH = 250;
const float FIELD_NEAR_Y = 1000;

// The camera, just beyond where stars turn back, looking back along -y.
const geo::Vec3 CAMERA_EYE = {0, 1050, 0};
const geo::Vec3 CAMERA_TARGET = {0, -400, 0};
const float CAMERA_FOV_DEGREES = 44;
const float SWAY = 26;              // units the eye drifts sideways and up
const float TARGET_SWAY = 90;       // units the point looked at drifts
const float ROLL_RADIANS = 0.22f;   // the most the view rolls either way
const double SWAY_PERIOD = 7.68;    // seconds: four bars
const double CLOCK_SECONDS = 22.0;  // the stars show for about 19.8 s

// The star quad. The renderer draws billboards at 0.3 of their size, so the
// glow is about 9 units wide: a few pixels far off, a bright blob close up.
const float STAR_QUAD = 30;
const int STAR_PICTURE = 64;

geo::Picture starfieldGlow() {
  const geo::Colour halo = geo::hex(art::ICE_BLUE), rim = geo::hex(art::CYAN), core = geo::hex(art::WHITE);
  geo::Picture p(STAR_PICTURE, STAR_PICTURE);
  p.paint([&](float u, float v) {
    float x = 2 * u - 1, y = 2 * v - 1, r = sqrtf(x * x + y * y);
    float centre = expf(-(r * r) / (0.13f * 0.13f));
    float glow = expf(-r * 5.5f) * 0.75f;
    float spikes = 0.35f * (expf(-fabsf(y) / 0.018f) * (1 - fabsf(x)) + expf(-fabsf(x) / 0.018f) * (1 - fabsf(y)));
    float fade = 1 - geo::smoothstep(0.7f, 1.0f, r);
    float a = geo::clamp01((centre + glow + spikes) * fade);
    geo::Colour c = geo::mix(geo::mix(rim, halo, geo::smoothstep(0.6f, 0.15f, r)), core, geo::clamp01(centre * 1.2f));
    c.a = a;
    return c;
  });
  return p;
}

q9x::Scene starfieldStarScene() {
  q9x::Scene s;
  s.materials.push_back(geo::texturedMaterial(art::WHITE, 1, 1, "star.tga"));
  // The star comes first in the node list: the program draws that node.
  int32_t quad = geo::addMesh(&s, geo::quad(STAR_QUAD, STAR_QUAD).mesh(0, true, true));
  q9x::Node star = q9x::Node::meshNode("Star", quad);
  star.flags = BILLBOARD | BLEND_ADD | NO_DEPTH_WRITE;
  s.nodes.push_back(star);
  s.root = s.add(q9x::Node::group("Scene Root"), -1);
  s.nodes[s.root].children.push_back(0);
  s.length = geo::sceneLength(1);
  return s;
}

q9x::Scene starfieldCameraScene() {
  q9x::Scene s;
  s.root = s.add(q9x::Node::group("Scene Root"), -1);
  int32_t cam = geo::addCamera(&s, s.root, "Camera01", CAMERA_EYE, CAMERA_TARGET, CAMERA_FOV_DEGREES);
  std::vector<q9x::Key> eye, target, roll;
  // A slow figure of eight for the eye, a wider one for the point looked
  // at, and a roll that leans one way and the other once per sway.
  const int steps = int(ceil(CLOCK_SECONDS / (SWAY_PERIOD / 4)));
  for (int i = 0; i <= steps; i++) {
    double t = i * SWAY_PERIOD / 4;
    float a = 2 * geo::PI * float(t / SWAY_PERIOD);
    eye.push_back(geo::at(t, CAMERA_EYE + geo::vec(SWAY * sinf(a), 0, SWAY * 0.5f * sinf(2 * a))));
    target.push_back(geo::at(t, CAMERA_TARGET + geo::vec(-TARGET_SWAY * sinf(a), 0, TARGET_SWAY * 0.4f * cosf(a))));
    roll.push_back(geo::scalarAt(t, ROLL_RADIANS * sinf(a + 0.6f)));
  }
  q9x::Node& c = s.nodes[cam];
  c.tracks = geo::cameraTracks();
  c.tracks[geo::EYE] = geo::spline(eye);
  c.tracks[geo::TARGET] = geo::spline(target);
  c.tracks[geo::ROLL] = geo::spline(roll);
  s.length = geo::sceneLength(CLOCK_SECONDS);
  return s;
}

// The camera must see down the stars' course at every key: the direction it
// looks stays within a few degrees of -y and it never enters the field.
bool starfieldCheckCamera(const q9x::Scene& s, std::string* why) {
  const q9x::Node& c = s.nodes[1];
  for (size_t i = 0; i < c.tracks[geo::EYE].keys.size(); i++) {
    const float* e = c.tracks[geo::EYE].keys[i].value;
    const float* t = c.tracks[geo::TARGET].keys[i].value;
    geo::Vec3 look = geo::normalized(geo::vec(t[1] - e[1], t[2] - e[2], t[3] - e[3]));
    if (look.y > -0.95f || e[2] <= FIELD_NEAR_Y || fabsf(e[1]) > FIELD_HALF_WIDTH) {
      *why = "Camera01 leaves the stars' course at key " + std::to_string(i);
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  geo::Output out;
  if (!geo::openOutput(argc, argv, PROGRAM, &out)) return 2;

  // Describe.
  q9x::Scene camera = starfieldCameraScene();
  q9x::Scene star = starfieldStarScene();
  geo::Picture glow = starfieldGlow();

  // Check.
  std::string why;
  if (!starfieldCheckCamera(camera, &why)) return out.fail("s1_camera.q9x", why);

  // Write.
  if (!out.scene("s1_camera.q9x", camera) || !out.scene("s1_star.q9x", star) || !out.tga("star.tga", glow)) return 1;
  return 0;
}
