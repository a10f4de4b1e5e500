// Random numbers, scene building shortcuts and writing members.
#include "generator.h"

#include <stdio.h>
#include <sys/stat.h>

namespace geo {

// Each call advances state_ by a fixed step, then scrambles a copy through two xor-shift-multiply
// rounds; only the top 32 bits of the last mix are returned, so the whole sequence follows from
// the seed.
uint32_t Random::next() {
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return uint32_t((z ^ (z >> 31)) >> 32);
}

// Keeps the top 24 bits, which a float holds exactly, and divides by 2^24, so the result stays
// below 1: next() = 0xFFFFFFFF gives 16777215/16777216.
float Random::uniform() { return float(next() >> 8) / 16777216.0f; }

float Random::range(float low, float high) { return low + (high - low) * uniform(); }

// Draws x, then y, then z, so one seed always gives the same point.
Vec3 Random::inBox(Vec3 low, Vec3 high) {
  float x = range(low.x, high.x);
  float y = range(low.y, high.y);
  float z = range(low.z, high.z);
  return {x, y, z};
}

// Each channel of the colour is scaled separately for diffuse and ambient, and specular is zeroed.
q9x::Material material(uint32_t rgb, float diffuse, float ambient) {
  q9x::Material m;
  Colour c = hex(rgb);
  const float channels[3] = {c.r, c.g, c.b};
  for (int i = 0; i < 3; i++) {
    m.diffuse[i] = channels[i] * diffuse;
    m.ambient[i] = channels[i] * ambient;
    m.specular[i] = 0;
  }
  return m;
}

q9x::Material texturedMaterial(uint32_t rgb, float diffuse, float ambient, const std::string& layer0,
                               const std::string& layer1) {
  q9x::Material m = material(rgb, diffuse, ambient);
  m.layers.push_back(layer0);
  // An empty second name adds no layer, so the material ends up with one layer or two.
  if (!layer1.empty()) m.layers.push_back(layer1);
  return m;
}

int32_t addLight(q9x::Scene* scene, int32_t parent, const std::string& name, Vec3 position) {
  const float p[3] = {position.x, position.y, position.z};
  return scene->add(q9x::Node::light(name, p), parent);
}

float fovFor(float verticalDegrees) { return float(double(verticalDegrees) / 43.60936687437331); }

int32_t addCamera(q9x::Scene* scene, int32_t parent, const std::string& name, Vec3 eye, Vec3 target,
                  float verticalDegrees) {
  const float e[3] = {eye.x, eye.y, eye.z}, t[3] = {target.x, target.y, target.z};
  return scene->add(q9x::Node::camera(name, e, t, fovFor(verticalDegrees)), parent);
}

int32_t addMesh(q9x::Scene* scene, const q9x::Mesh& mesh) {
  scene->meshes.push_back(mesh);
  return int32_t(scene->meshes.size() - 1);
}

int Output::fail(const std::string& member, const std::string& reason) const {
  // With no member name the message names the folder itself rather than a path inside it.
  fprintf(stderr, "%s: %s: %s\n", program, member.empty() ? folder.c_str() : path(member).c_str(), reason.c_str());
  return 1;
}

bool Output::scene(const std::string& member, const q9x::Scene& s) const {
  std::string error;
  if (q9x::writeFile(s, path(member).c_str(), &error)) return true;
  fail(member, error);
  return false;
}

bool Output::tga(const std::string& member, const Picture& picture) const {
  std::string error;
  // The message carries the writer's error text as is, without the member path that scene reports
  // through fail.
  if (writeTga(picture, path(member), &error)) return true;
  fprintf(stderr, "%s: %s\n", program, error.c_str());
  return false;
}

bool Output::jpeg(const std::string& member, const Picture& picture, int quality, bool greyscale) const {
  std::string error;
  if (writeJpeg(picture, path(member), quality, greyscale, &error)) return true;
  fprintf(stderr, "%s: %s\n", program, error.c_str());
  return false;
}

bool openOutput(int argc, char** argv, const char* program, Output* out) {
  // Set before any check, so that fail and the writers can name the program after this returns.
  out->program = program;
  if (argc != 2) {
    fprintf(stderr, "usage: %s OUTDIR\n", program);
    return false;
  }
  out->folder = argv[1];
  struct stat st;
  // The folder must already exist as a directory; nothing is created here.
  if (stat(out->folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    fprintf(stderr, "%s: %s: not a folder\n", program, out->folder.c_str());
    return false;
  }
  return true;
}

}  // namespace geo
