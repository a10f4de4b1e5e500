// Test support for quelm q9x import: glTF files written by the tests (JSON
// and a binary buffer), a reference evaluation of their nodes written here
// from the glTF rules (not from the importer's code), and the converted
// scene read back through the engine's own loader.
#pragma once
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <array>
#include <sstream>
#include <string>
#include <vector>

#include "core/core.h"
#include "q9xwrite.h"
#include "scene3d/scene3d.h"
#include "served_members.h"
#include "test_support.h"

namespace importref {

// ---- Writing glTF ----------------------------------------------------------------

// The buffer, its views and accessors, collected as JSON text.
struct GltfBuffer {
  std::vector<uint8_t> bin;
  std::vector<std::string> views, accessors;

  int floats(const std::vector<float>& v, const char* type, int per, bool bounds = false) {
    int count = int(v.size()) / per;
    std::string extra;
    if (bounds) {
      std::string lo = "[", hi = "[";
      for (int c = 0; c < per; c++) {
        float a = v[c], b = v[c];
        for (int i = 0; i < count; i++) a = fminf(a, v[i * per + c]), b = fmaxf(b, v[i * per + c]);
        lo += (c ? "," : "") + num(a);
        hi += (c ? "," : "") + num(b);
      }
      extra = ",\"min\":" + lo + "],\"max\":" + hi + "]";
    }
    return add(v.data(), v.size() * 4, 5126, count, type, extra);
  }
  int indices(const std::vector<uint16_t>& v) { return add(v.data(), v.size() * 2, 5123, int(v.size()), "SCALAR", ""); }

  static std::string num(double v) {
    char t[32];
    snprintf(t, sizeof t, "%.9g", v);
    return t;
  }

 private:
  int add(const void* data, size_t bytes, int component, int count, const char* type, const std::string& extra) {
    while (bin.size() % 4) bin.push_back(0);
    size_t at = bin.size();
    bin.insert(bin.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + bytes);
    views.push_back("{\"buffer\":0,\"byteOffset\":" + std::to_string(at) + ",\"byteLength\":" + std::to_string(bytes) +
                    "}");
    accessors.push_back("{\"bufferView\":" + std::to_string(views.size() - 1) + ",\"componentType\":" +
                        std::to_string(component) + ",\"count\":" + std::to_string(count) + ",\"type\":\"" + type +
                        "\"" + extra + "}");
    return int(accessors.size() - 1);
  }
};

// The JSON's buffer part, for a buffer file `binName` beside it.
inline std::string gltfBufferJson(const GltfBuffer& b, const std::string& binName) {
  std::string s = "\"buffers\":[{\"byteLength\":" + std::to_string(b.bin.size()) + ",\"uri\":\"" + binName +
                  "\"}],\"bufferViews\":[";
  for (size_t i = 0; i < b.views.size(); i++) s += (i ? "," : "") + b.views[i];
  s += "],\"accessors\":[";
  for (size_t i = 0; i < b.accessors.size(); i++) s += (i ? "," : "") + b.accessors[i];
  return s + "]";
}

// A box of the given half sizes: 24 vertices with normals, 12 triangles
// wound counter-clockwise seen from outside, and texture coordinates.
struct BoxMesh {
  std::vector<float> positions, normals, uvs;
  std::vector<uint16_t> indices;
};
inline BoxMesh box(float hx, float hy, float hz) {
  BoxMesh m;
  const float h[3] = {hx, hy, hz};
  for (int axis = 0; axis < 3; axis++)
    for (int sign = -1; sign <= 1; sign += 2) {
      const int u = (axis + 1) % 3, v = (axis + 2) % 3;
      const uint16_t base = uint16_t(m.positions.size() / 3);
      const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
      for (const auto& c : corners) {
        float p[3] = {0, 0, 0}, n[3] = {0, 0, 0};
        p[axis] = sign * h[axis];
        p[u] = c[0] * h[u];
        p[v] = c[1] * h[v];
        n[axis] = float(sign);
        m.positions.insert(m.positions.end(), p, p + 3);
        m.normals.insert(m.normals.end(), n, n + 3);
        m.uvs.push_back((c[0] + 1) / 2);
        m.uvs.push_back((c[1] + 1) / 2);
      }
      // (u, v, axis) is right-handed, so corners in that order face +axis.
      if (sign > 0)
        m.indices.insert(m.indices.end(), {base, uint16_t(base + 1), uint16_t(base + 2), base, uint16_t(base + 2),
                                           uint16_t(base + 3)});
      else
        m.indices.insert(m.indices.end(), {base, uint16_t(base + 2), uint16_t(base + 1), base, uint16_t(base + 3),
                                           uint16_t(base + 2)});
    }
  return m;
}

// ---- Reference evaluation ---------------------------------------------------------

using Mat4 = std::array<double, 16>;  // row-major here: m[4 * row + column]

inline Mat4 identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }
inline Mat4 mul(const Mat4& a, const Mat4& b) {
  Mat4 c{};
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++)
      for (int k = 0; k < 4; k++) c[4 * i + j] += a[4 * i + k] * b[4 * k + j];
  return c;
}
inline std::array<double, 3> apply(const Mat4& m, const std::array<double, 3>& p) {
  std::array<double, 3> r;
  for (int i = 0; i < 3; i++) r[i] = m[4 * i] * p[0] + m[4 * i + 1] * p[1] + m[4 * i + 2] * p[2] + m[4 * i + 3];
  return r;
}
inline std::array<double, 3> turn(const Mat4& m, const std::array<double, 3>& v) {
  std::array<double, 3> r;
  for (int i = 0; i < 3; i++) r[i] = m[4 * i] * v[0] + m[4 * i + 1] * v[1] + m[4 * i + 2] * v[2];
  return r;
}
// Y up to Z up: (x, y, z) -> (x, -z, y).
inline std::array<double, 3> zUp(const std::array<double, 3>& p) { return {p[0], -p[2], p[1]}; }

// A glTF node: translation, rotation (x, y, z, w as glTF writes it), scale,
// and its animation samplers (linear; rotations spherical).
struct Sampler {
  int path = 0;  // 0 translation, 1 rotation, 2 scale
  std::vector<double> times;
  std::vector<std::array<double, 4>> values;
};
struct RefNode {
  std::string name;
  int parent = -1;
  std::array<double, 3> t{0, 0, 0}, s{1, 1, 1};
  std::array<double, 4> r{0, 0, 0, 1};
  std::vector<Sampler> samplers;
};

inline std::array<double, 4> sampleAt(const Sampler& s, double time) {
  if (time <= s.times.front()) return s.values.front();
  if (time >= s.times.back()) return s.values.back();
  size_t i = 0;
  while (s.times[i + 1] < time) i++;
  double u = (time - s.times[i]) / (s.times[i + 1] - s.times[i]);
  std::array<double, 4> a = s.values[i], b = s.values[i + 1], out;
  if (s.path != 1) {
    for (int c = 0; c < 4; c++) out[c] = a[c] + (b[c] - a[c]) * u;
    return out;
  }
  double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
  if (dot < 0) {
    for (double& c : b) c = -c;
    dot = -dot;
  }
  double k0 = 1 - u, k1 = u;
  if (dot < 0.9999999) {
    double th = acos(dot);
    k0 = sin((1 - u) * th) / sin(th);
    k1 = sin(u * th) / sin(th);
  }
  for (int c = 0; c < 4; c++) out[c] = k0 * a[c] + k1 * b[c];
  return out;
}

inline Mat4 localAt(const RefNode& n, double time) {
  std::array<double, 3> t = n.t, s = n.s;
  std::array<double, 4> q = n.r;
  for (const Sampler& sm : n.samplers) {
    std::array<double, 4> v = sampleAt(sm, time);
    if (sm.path == 0) t = {v[0], v[1], v[2]};
    if (sm.path == 1) q = v;
    if (sm.path == 2) s = {v[0], v[1], v[2]};
  }
  double l = sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  const double x = q[0] / l, y = q[1] / l, z = q[2] / l, w = q[3] / l;
  const double r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
                          {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
                          {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}};
  Mat4 m = identity();
  for (int i = 0; i < 3; i++) {
    for (int j = 0; j < 3; j++) m[4 * i + j] = r[i][j] * s[j];  // T · R · S
    m[4 * i + 3] = t[i];
  }
  return m;
}

inline Mat4 worldAt(const std::vector<RefNode>& nodes, int i, double time) {
  Mat4 m = localAt(nodes[i], time);
  for (int p = nodes[i].parent; p >= 0; p = nodes[p].parent) m = mul(localAt(nodes[p], time), m);
  return m;
}

// ---- Reading what was written ------------------------------------------------------

// The converted scene's description, read through the engine's loadScene.
inline bool readScene(const std::string& path, q9x::Scene* out, std::string* error) {
  std::vector<uint8_t> bytes = readFileBytes(path);
  if (bytes.size() < 8) {
    *error = "no file " + path;
    return false;
  }
  interfaces.log = getLogInterface();
  interfaces.mem = getMemInterface();
  interfaces.loader = getLoaderInterface();
  interfaces.mem->init(int(bytes.size()) + (4 << 20));
  serveMembers({{"imported.q9x", bytes}});
  scenet* scene = interfaces.loader->loadScene("imported.q9x");
  bool ok = q9x::read(scene, uint32_t(bytes.size() - 8), out, error);
  interfaces.mem->close();
  return ok;
}

inline int nodeNamed(const q9x::Scene& s, const std::string& name) {
  for (size_t i = 0; i < s.nodes.size(); i++)
    if (s.nodes[i].name == name) return int(i);
  return -1;
}

inline int parentOf(const q9x::Scene& s, int node) {
  for (size_t i = 0; i < s.nodes.size(); i++)
    for (int32_t c : s.nodes[i].children)
      if (c == node) return int(i);
  return -1;
}

// quelm scene eval's JSON lines as read by Python's json module: per time a
// row "T|time|frame|eye xyz|target xyz|fov|roll" and per node
// "N|name|m0..m15".
inline std::vector<std::vector<std::string>> evalRows(const std::string& jsonPath) {
  std::string script =
      "import json,sys\n"
      "for line in open(sys.argv[1]):\n"
      "  o=json.loads(line)\n"
      "  c=o['camera']\n"
      "  print('T',o['time'],o['frame'],*c['eye'],*c['target'],c['fov'],c['roll'],sep='|')\n"
      "  for n in o['nodes']: print('N',n['name'],*n['matrix'],sep='|')\n";
  commandResultt r = runCapture("python3 -c \"" + script + "\" '" + jsonPath + "'");
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(r.output);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::vector<std::string> row;
    std::string w;
    while (std::getline(words, w, '|')) row.push_back(w);
    rows.push_back(row);
  }
  return rows;
}

}  // namespace importref
