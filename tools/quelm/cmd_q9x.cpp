// quelm q9x: Q9X scene files as the demo sees them, and scenes brought in
// from 3D tools.
//   info    the file is served to the engine's own loadScene through a file
//           table that reads from disk into temparea, so a scene that prints
//           here loads in the demo, and a damaged one fails here with the
//           demo's message
//   import  a glTF, OBJ, 3DS, Collada or FBX scene converted by q9ximport,
//           written with q9xwrite, its pictures written beside it
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "commands.h"
#include "member_source.h"
#include "core/core.h"
#include "pack/pack.h"
#include "q9ximport.h"
#include "q9xwrite.h"
#include "render/render_types.h"
#include "scene3d/q9x.h"
#include "scene3d/scene3d.h"

namespace {

// Writes the help text to out; cmdQ9x sends it to stdout for --help, and to stderr with exit code
// 2 after a command line it cannot use.
void usage(FILE* out) {
  fprintf(out,
          "usage: quelm q9x info FILE\n"
          "       quelm q9x info PACK MEMBER\n"
          "       quelm q9x import IN OUT.q9x [--camera NAME] [--camera-name NAME] [--animation NAME]\n"
          "                                   [--brightness F]\n"
          "\n"
          "Loads a Q9X scene with the engine's loader and prints what it holds: the\n"
          "node tree with each node's type, flags and name, meshes with their face and\n"
          "vertex counts, materials with their texture files, cameras, lights, tracks\n"
          "with their kinds and key counts, and the scene's length.\n"
          "\n"
          "FILE is a scene file on disk. PACK is a RAR archive or a program carrying\n"
          "its data pack, and MEMBER a scene in it, named as the demo names it\n"
          "(s1_dna.q9x is found as data\\s1_dna.q9x).\n"
          "\n"
          "import converts a scene made in a 3D tool (glTF 2.0, OBJ, 3DS, Collada,\n"
          "FBX) into a Q9X file: the node tree with its names, meshes, materials with\n"
          "their colours and pictures, cameras, lights and animation at 30 frames per\n"
          "second, turned to Z up. The pictures are written beside OUT.q9x as TGA or\n"
          "JPEG files, where quelm scene render finds them. It prints what was\n"
          "converted and what the engine cannot show.\n"
          "  --camera NAME       the camera to view through (default: the first)\n"
          "  --camera-name NAME  write that camera under this name (the demo's parts\n"
          "                      view through \"Camera01\")\n"
          "  --animation NAME    only this animation (a name or an index); by\n"
          "                      default all of them play together\n"
          "  --brightness F      multiply the materials' colours by F (default 1); the\n"
          "                      engine's lights are a dim grey, and scenes lit as in\n"
          "                      their 3D tool look right with F around 3\n");
}

// Starts with the whole flag word in hex, then adds the name of each known bit that is set. rest
// loses every named bit it finds, so any bits the table does not name are still shown at the end
// as +0x..., and no set bit goes unprinted.
std::string flagNames(uint32_t flags) {
  static const struct {
    uint32_t bit;
    const char* name;
  } names[] = {{BLEND_ALPHA, "BLEND_ALPHA"},   {WIREFRAME, "WIREFRAME"}, {NO_DEPTH_WRITE, "NO_DEPTH_WRITE"},
               {NO_MATERIAL, "NO_MATERIAL"},   {FLAT, "FLAT"},           {ENVMAP, "ENVMAP"},
               {NO_DEPTH_TEST, "NO_DEPTH_TEST"}, {BLEND_ADD, "BLEND_ADD"}, {BILLBOARD, "BILLBOARD"}};
  // Large enough for "flags 0x" followed by eight hex digits, the widest a uint32_t prints.
  char text[32];
  snprintf(text, sizeof text, "flags 0x%x", flags);
  std::string s = text;
  uint32_t rest = flags;
  for (const auto& n : names)
    if (flags & n.bit) {
      s += std::string(" ") + n.name;
      rest &= ~n.bit;
    }
  if (rest) {
    snprintf(text, sizeof text, " +0x%x", rest);
    s += text;
  }
  return s;
}

// An empty name prints as (unnamed), so it stays distinct from a name that is present.
std::string quoted(const std::string& name) { return name.empty() ? "(unnamed)" : "\"" + name + "\""; }

// Describes one key track under the label what. Only the spline, linear and linear4 kinds get a
// name; any other kind, or a track with no keys, is reported as empty with its raw kind number.
// The frame range is taken from the first and last stored keys.
std::string trackText(const q9x::Track& t, const char* what) {
  char text[96];
  const char* kind = t.type == TRACK_SPLINE                              ? "spline"
                     : t.type == TRACK_LINEAR || t.type == TRACK_LINEAR4 ? "linear"
                                                                         : nullptr;
  if (!kind || t.keys.empty()) {
    snprintf(text, sizeof text, "%s: empty (kind %d)", what, t.type);
  } else {
    snprintf(text, sizeof text, "%s: %s, %zu key%s, frames %d to %d", what, kind, t.keys.size(),
             t.keys.size() == 1 ? "" : "s", t.keys.front().frame, t.keys.back().frame);
  }
  return text;
}

// Prints node index and then its subtree depth first, indented by two spaces per level. onPath
// marks the chain of nodes from this walk's starting node down to the current one, so a child that
// leads back into that chain prints a cycle note instead of recursing forever. printed records
// every node reached, which lets show list the nodes the root's walk never touches.
void printNode(const q9x::Scene& s, int index, int depth, std::vector<char>& onPath, std::vector<char>& printed) {
  const q9x::Node& n = s.nodes[index];
  std::string indent(2 * depth + 2, ' ');
  // The cycle test comes before printed is set, so a node seen only as its own ancestor is still
  // counted as reached from its first appearance.
  if (onPath[index]) {
    printf("%s%s (a cycle: this node is its own ancestor)\n", indent.c_str(), quoted(n.name).c_str());
    return;
  }
  printed[index] = 1;
  std::string line = indent + quoted(n.name);
  char text[256];
  switch (n.kind) {
    case q9x::Kind::Group: line += " group"; break;
    case q9x::Kind::Mesh:
      if (n.mesh >= 0) snprintf(text, sizeof text, " mesh %d", n.mesh);
      else snprintf(text, sizeof text, " mesh (none)");
      line += text;
      break;
    case q9x::Kind::Camera:
      snprintf(text, sizeof text, " camera (type %d)", n.type);
      line += text;
      if (n.hasData) {
        snprintf(text, sizeof text, ", eye (%g, %g, %g), target (%g, %g, %g), roll %g, fov %g", n.eye[0], n.eye[1],
                 n.eye[2], n.target[0], n.target[1], n.target[2], n.roll, n.fov);
        line += text;
      } else {
        line += ", no camera data";
      }
      break;
    case q9x::Kind::Light:
      snprintf(text, sizeof text, " light (type %d)", n.type);
      line += text;
      if (n.hasData) {
        snprintf(text, sizeof text, ", at (%g, %g, %g)", n.lightPosition[0], n.lightPosition[1], n.lightPosition[2]);
        line += text;
      } else {
        line += ", no light data";
      }
      break;
    case q9x::Kind::Other:
      snprintf(text, sizeof text, " type %d (not drawn)", n.type);
      line += text;
      break;
  }
  if (n.flags) line += ", " + flagNames(n.flags);
  if (!n.visible) line += ", hidden";
  printf("%s\n", line.c_str());
  if (!n.tracks.empty()) {
    static const char* nodeTracks[] = {"position", "rotation", "scale"};
    static const char* cameraTracks[] = {"eye", "target", "fov", "roll"};
    // Tracks are labelled by their position in the list: exactly four tracks are read as a
    // camera's eye, target, fov and roll, and any other count gets the position, rotation and
    // scale labels.
    const char** names = n.tracks.size() == 4 ? cameraTracks : nodeTracks;
    for (size_t k = 0; k < n.tracks.size(); k++)
      printf("%s    track %s\n", indent.c_str(), trackText(n.tracks[k], names[k]).c_str());
  }
  // onPath is set only while the children are walked and is cleared afterwards. A node shared by
  // two parents, without a loop, is therefore printed under each parent rather than flagged as a
  // cycle.
  onPath[index] = 1;
  for (int32_t c : n.children) printNode(s, c, depth + 1, onPath, printed);
  onPath[index] = 0;
}

// Loads the scene `name` through the file table already in interfaces.file
// and prints it; size is the member's size.
int show(const char* path, const char* name, long size) {
  // Both info paths reach the loader through here, after they have set up the log, heap and file
  // table it draws on.
  interfaces.loader = getLoaderInterface();
  scenet* scene = interfaces.loader->loadScene(name);  // ends the tool with the demo's message on failure

  q9x::Scene s;
  std::string error;
  // loadScene accepting the scene does not mean every record decodes. q9x::read parses the loaded
  // data into s for printing, and on failure the heap is closed before the error is returned.
  if (!q9x::read(scene, uint32_t(size - 8), &s, &error)) {
    interfaces.mem->close();
    return toolError("q9x", "%s loads, but its records are damaged: %s", path, error.c_str());
  }
  int cameras = 0, lights = 0;
  for (const q9x::Node& n : s.nodes) {
    cameras += n.kind == q9x::Kind::Camera;
    lights += n.kind == q9x::Kind::Light;
  }
  printf("%s: Q9X scene, %ld bytes\n", path, size);
  // Scene length is in ticks of 1/160 frame, at 30 frames per second, so 4800 ticks make a second.
  // For example, a length of 48000 prints as 300 frames and 10 s.
  printf("length: %d (%g frames, %g s at 30 frames per second)\n", s.length, s.length / 160.0, s.length / 4800.0);
  printf("speed %g, frame offset %g, start time %g, camera %s\n", s.speed, s.frameOffset, s.startTime,
         s.camera.empty() ? "(not set)" : quoted(s.camera).c_str());

  printf("nodes: %zu (%d camera%s, %d light%s)\n", s.nodes.size(), cameras, cameras == 1 ? "" : "s", lights,
         lights == 1 ? "" : "s");
  std::vector<char> onPath(s.nodes.size()), printed(s.nodes.size());
  printNode(s, s.root, 0, onPath, printed);
  // Any node the root's walk missed is then printed as a tree of its own, in index order, under a
  // single header printed once.
  bool header = false;
  for (size_t i = 0; i < s.nodes.size(); i++)
    if (!printed[i]) {
      if (!header) printf("nodes outside the tree:\n");
      header = true;
      printNode(s, int(i), 0, onPath, printed);
    }

  printf("meshes: %zu\n", s.meshes.size());
  for (size_t i = 0; i < s.meshes.size(); i++) {
    const q9x::Mesh& m = s.meshes[i];
    // faces and verts hold three entries per face and per vertex, and uvs two per coordinate, so
    // the counts are the array sizes divided by those numbers.
    size_t faces = m.faces.size() / 3, verts = m.verts.size() / 3;
    printf("  %zu: %zu face%s, %zu vert%s, material %d", i, faces, faces == 1 ? "" : "s", verts,
           verts == 1 ? "ex" : "ices", m.material);
    if (!m.fnormals.empty()) printf(", face normals");
    if (!m.vnormals.empty()) printf(", vertex normals");
    if (!m.uvs.empty()) printf(", %zu texture coordinates%s", m.uvs.size() / 2, m.tfaces.empty() ? "" : " (texture faces)");
    printf("\n");
  }
  printf("materials: %zu\n", s.materials.size());
  for (size_t i = 0; i < s.materials.size(); i++) {
    const q9x::Material& m = s.materials[i];
    // An empty material slot prints as (null) and has no colour or layers to show.
    if (m.missing) {
      printf("  %zu: (null)\n", i);
      continue;
    }
    printf("  %zu: diffuse (%g, %g, %g)", i, m.diffuse[0], m.diffuse[1], m.diffuse[2]);
    if (m.layers.empty()) printf(", untextured");
    for (size_t k = 0; k < m.layers.size(); k++)
      printf(", layer %zu %s", k, m.layers[k].empty() ? "(no file)" : m.layers[k].c_str());
    printf("\n");
  }
  // show closes the heap on both its success and its error return, so its callers do not.
  interfaces.mem->close();
  return 0;
}

// Takes the file's size with fseek and ftell. It rejects an empty file, or one larger than
// TEMP_SIZE, which is all a scene member can take in temparea. It then sets up the services
// loadScene needs and hands over to show.
int infoFile(const char* path) {
  FILE* f = fopen(path, "rb");
  if (!f) return toolError("q9x", "cannot open %s: %s", path, strerror(errno));
  long size = -1;
  if (fseek(f, 0, SEEK_END) == 0) size = ftell(f);
  fclose(f);
  if (size < 0) return toolError("q9x", "cannot read %s", path);
  if (size == 0) return toolError("q9x", "%s is empty", path);
  if (size > TEMP_SIZE) return toolError("q9x", "%s is %ld bytes; a scene member holds at most %d", path, size, int(TEMP_SIZE));

  // The engine's services the loader uses: log, static heap, files.
  interfaces.log = getLogInterface();
  interfaces.mem = getMemInterface();
  // The file is registered under its own path, which is the same name show passes to loadScene, so
  // the loader finds it.
  interfaces.file = diskMemberFiles(path, path);
  // The heap is sized to the scene plus 64 KiB; for example, a 100000-byte file gets a 165536-byte
  // heap.
  interfaces.mem->init(int(size) + 65536);
  return show(path, path, size);
}

int infoMember(const char* pack, const char* member) {
  bool archive;
  packStatust s = useArchiveOrProgram(pack, &archive);
  // A file that could not be opened, and was not even recognised as an archive, is reported with
  // the system's errno text.
  if (s == PACK_CANNOT_OPEN && !archive) return toolError("q9x", "cannot open %s: %s", pack, strerror(errno));
  if (s != PACK_OK && archive) return toolError("q9x", "%s %s", pack, packStatusText(s));
  // What is left is a file that was tried as a program and failed; the status text explains why.
  if (s != PACK_OK)
    return toolError("q9x", "%s is not a RAR archive, and as a program it %s (a scene file alone: quelm q9x info FILE)",
                     pack, packStatusText(s));

  // The demo's services: log, a static heap of the demo's size, the pack.
  interfaces.log = getLogInterface();
  interfaces.mem = getMemInterface();
  // The heap is opened before the pack's file interface is set up.
  interfaces.mem->init(20000000);
  interfaces.file = getFileInterface();
  interfaces.file->init(nullptr);
  unsigned size = interfaces.file->loadFileToTemp(member);
  if (!size) {
    interfaces.mem->close();
    return toolError("q9x", "%s holds no member data\\%s", pack, member);
  }
  std::string shown = std::string(pack) + ": " + member;
  return show(shown.c_str(), member, long(size));
}

// Reads one byte more than expected, so a longer file fails the length test; a file that cannot be
// opened counts as different.
bool sameBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return false;
  std::vector<uint8_t> have(bytes.size() + 1);
  size_t n = fread(have.data(), 1, have.size(), f);
  fclose(f);
  return n == bytes.size() && std::equal(bytes.begin(), bytes.end(), have.begin());
}

// Both the full fwrite count and a clean fclose are required, because buffered data can fail to
// reach the disk only at close.
bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}

// argv[0] is "import", argv[2] the input and argv[3] the output. The options after them come in
// name/value pairs, and a repeated option keeps its last value.
int importFile(int argc, char** argv) {
  if (argc < 4) {
    usage(stderr);
    return 2;
  }
  const char* in = argv[2];
  const std::string out = argv[3];
  q9x::ImportOptions options;
  std::string brightness;
  for (int i = 4; i < argc; i += 2) {
    std::string* value = !strcmp(argv[i], "--camera")        ? &options.camera
                         : !strcmp(argv[i], "--camera-name") ? &options.cameraName
                         : !strcmp(argv[i], "--animation")   ? &options.animation
                         : !strcmp(argv[i], "--brightness")  ? &brightness
                                                             : nullptr;
    if (!value) {
      toolError("q9x", "unknown option %s", argv[i]);
      usage(stderr);
      return 2;
    }
    // A missing value, or an empty string given as one, is rejected rather than stored.
    if (i + 1 >= argc || !argv[i + 1][0]) {
      toolError("q9x", "%s needs a value", argv[i]);
      return 2;
    }
    *value = argv[i + 1];
  }
  // Brightness is kept as text until the loop ends, then parsed whole. The negated range test also
  // rejects NaN: "3" gives 3, while "3x", "0" and "150" are refused.
  if (!brightness.empty()) {
    char* end = nullptr;
    options.brightness = strtod(brightness.c_str(), &end);
    if (*end || !(options.brightness > 0 && options.brightness <= 100)) {
      toolError("q9x", "--brightness takes a number above 0, at most 100: %s", brightness.c_str());
      return 2;
    }
  }

  q9x::ImportResult result;
  std::string error;
  if (!q9x::importScene(in, options, &result, &error)) return toolError("q9x", "%s: %s", in, error.c_str());
  // q9x::write signals failure with an empty byte vector and fills in error.
  std::vector<uint8_t> bytes = q9x::write(result.scene, &error);
  if (bytes.empty()) return toolError("q9x", "%s: %s", in, error.c_str());
  if (!writeBytes(out, bytes)) return toolError("q9x", "cannot write %s: %s", out.c_str(), strerror(errno));

  // The pictures go into OUT's folder. "scenes/a.q9x" gives "scenes", a bare "a.q9x" gives ".",
  // and "/a.q9x" gives "/", whose pictures then take paths like "//tex.tga" in the root folder.
  size_t slash = out.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : out.substr(0, slash + 1 == 1 ? 1 : slash);
  printf("%s -> %s (%zu bytes)\n", in, out.c_str(), bytes.size());
  printf("converted:\n");
  for (const std::string& line : result.converted) printf("  %s\n", line.c_str());
  for (const q9x::Picture& p : result.pictures) {
    const std::string path = folder + "/" + p.name;
    const char* done = "written";
    // A picture whose file already holds the same bytes is left untouched. A failed picture write
    // ends the command with the scene file already written.
    if (sameBytes(path, p.bytes))
      done = "already there";
    else if (!writeBytes(path, p.bytes))
      return toolError("q9x", "cannot write %s: %s", path.c_str(), strerror(errno));
    printf("  picture %s (from %s): %s\n", path.c_str(), p.from.c_str(), done);
  }
  printf("dropped:%s\n", result.dropped.empty() ? " nothing" : "");
  for (const std::string& line : result.dropped) printf("  %s\n", line.c_str());
  return 0;
}

}  // namespace

// argv[1] is the action. Three arguments mean info FILE and four mean info PACK MEMBER. import
// receives the whole argv, so its own indices start at 2.
int cmdQ9x(int argc, char** argv) {
  if (argc >= 2 && (!strcmp(argv[1], "--help") || !strcmp(argv[1], "-h"))) {
    usage(stdout);
    return 0;
  }
  if (argc >= 2 && !strcmp(argv[1], "import")) return importFile(argc, argv);
  if ((argc != 3 && argc != 4) || strcmp(argv[1], "info") != 0) {
    usage(stderr);
    return 2;
  }
  return argc == 3 ? infoFile(argv[2]) : infoMember(argv[2], argv[3]);
}
