// Meshes: triangles with their vertices, vertex normals, face normals and
// texture coordinates, turned into the scene's axes. A mesh may be baked
// for one node: its vertices pass through a stretch the node's transform
// cannot hold, and its faces turn round where the node mirrors them, so
// that their front stays outside. Faces of two-sided materials are drawn
// twice, back to back, since the engine culls back faces.
#include <math.h>

#include "import_internal.h"

namespace q9x {

namespace {

bool importFinite(const Vec3& v) { return isfinite(v.x) && isfinite(v.y) && isfinite(v.z); }

void importPush(std::vector<float>& out, const Vec3& v) {
  out.push_back(float(v.x));
  out.push_back(float(v.y));
  out.push_back(float(v.z));
}

Vec3 importAt(const std::vector<float>& a, size_t i) { return {a[3 * i], a[3 * i + 1], a[3 * i + 2]}; }

// One normal per face, from its corners in drawing order, turned to agree
// with its vertex normals (the geometry's winding may disagree with them).
void importFaceNormals(Mesh* m) {
  const size_t faces = m->faces.size() / 3;
  m->fnormals.clear();
  for (size_t f = 0; f < faces; f++) {
    const int32_t* c = &m->faces[3 * f];
    Vec3 a = importAt(m->verts, c[0]), b = importAt(m->verts, c[1]), d = importAt(m->verts, c[2]);
    Vec3 n = importCross(importSub(b, a), importSub(d, a));
    Vec3 mean = importAdd(importAdd(importAt(m->vnormals, c[0]), importAt(m->vnormals, c[1])),
                          importAt(m->vnormals, c[2]));
    if (importLength(n) == 0) n = mean;
    if (importDot(n, mean) < 0) n = importScale(n, -1);
    importPush(m->fnormals, importNormalized(n));
  }
}

std::string importBakeKey(unsigned mesh, const Mat3& bake, bool flip) {
  std::string key = importSay("%u%c", mesh, flip ? 'f' : 'n');
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) key += importSay(" %.9g", bake.m[i][j]);
  return key;
}

}  // namespace

int importMesh(importStatet& st, unsigned index, const Mat3& bake, bool flip, uint32_t* flags, std::string* error) {
  const aiMesh* src = st.ai->mMeshes[index];
  const std::string name = src->mName.length ? "\"" + importName(src->mName) + "\"" : importSay("%u", index);
  if (!(src->mPrimitiveTypes & aiPrimitiveType_TRIANGLE) || src->mNumFaces == 0) {
    const char* what = (src->mPrimitiveTypes & aiPrimitiveType_LINE) ? "lines" : "points";
    importDrop(st, importSay("mesh %s: %u %s (the engine draws triangles)", name.c_str(), src->mNumFaces, what));
    return -1;
  }
  if (src->mMaterialIndex >= st.ai->mNumMaterials) {
    *error = importSay("mesh %s: material %u of %u", name.c_str(), src->mMaterialIndex, st.ai->mNumMaterials);
    return -2;
  }
  const MaterialUse& material = importMaterial(st, src->mMaterialIndex);
  *flags = material.flags;
  const std::string key = importBakeKey(index, bake, flip);
  auto known = st.meshVariants.find(key);
  if (known != st.meshVariants.end()) return known->second;

  if (src->mNumBones)
    importDrop(st, importSay("mesh %s: skinned by %u bones (drawn in its rest pose)", name.c_str(), src->mNumBones));
  if (src->mNumAnimMeshes)
    importDrop(st, importSay("mesh %s: %u morph targets", name.c_str(), src->mNumAnimMeshes));
  if (src->HasVertexColors(0)) importDrop(st, importSay("mesh %s: vertex colours", name.c_str()));
  const unsigned uvChannel = src->HasTextureCoords(material.uvChannel) ? material.uvChannel : 0;
  const bool uvs = src->HasTextureCoords(uvChannel);
  if (src->GetNumUVChannels() > 1)
    importDrop(st, importSay("mesh %s: %u sets of texture coordinates (the engine uses one)", name.c_str(),
                             src->GetNumUVChannels()));

  // Positions through the scene's axes and the bake; normals through the
  // inverse transpose, so that they stay perpendicular to the surface.
  const Mat3 toVertex = importMul(bake, st.frame);
  Mat3 inverse;
  if (!importInverse(toVertex, &inverse)) inverse = Mat3{};
  const Mat3 toNormal = importTranspose(inverse);
  Mesh m;
  const int copies = material.twoSided ? 2 : 1;
  for (int side = 0; side < copies; side++) {
    for (unsigned v = 0; v < src->mNumVertices; v++) {
      const aiVector3D& p = src->mVertices[v];
      Vec3 pos = importMul(toVertex, Vec3{p.x, p.y, p.z});
      Vec3 n = src->mNormals ? importMul(toNormal, Vec3{src->mNormals[v].x, src->mNormals[v].y, src->mNormals[v].z})
                             : Vec3{0, 0, 1};
      n = importNormalized(n);
      if (side) n = importScale(n, -1);
      if (!importFinite(pos)) {
        *error = importSay("mesh %s: vertex %u is not a finite point", name.c_str(), v);
        return -2;
      }
      importPush(m.verts, pos);
      importPush(m.vnormals, importFinite(n) ? n : Vec3{0, 0, 1});
      if (uvs) {
        const aiVector3D& t = src->mTextureCoords[uvChannel][v];
        m.uvs.push_back(isfinite(t.x) ? t.x : 0);
        m.uvs.push_back(isfinite(t.y) ? t.y : 0);
      }
    }
    const int32_t base = int32_t(side * src->mNumVertices);
    for (unsigned f = 0; f < src->mNumFaces; f++) {
      const aiFace& face = src->mFaces[f];
      if (face.mNumIndices != 3) continue;
      int32_t c[3];
      for (int k = 0; k < 3; k++) {
        if (face.mIndices[k] >= src->mNumVertices) {
          *error = importSay("mesh %s: face %u names vertex %u of %u", name.c_str(), f, face.mIndices[k],
                             src->mNumVertices);
          return -2;
        }
        c[k] = base + int32_t(face.mIndices[k]);
      }
      // The back copy runs the other way round; so does a mirrored mesh.
      if (flip != (side == 1)) std::swap(c[1], c[2]);
      m.faces.insert(m.faces.end(), c, c + 3);
    }
  }
  importFaceNormals(&m);
  m.material = material.index;
  const int at = int(st.result->scene.meshes.size());
  st.result->scene.meshes.push_back(std::move(m));
  st.meshVariants[key] = at;
  return at;
}

}  // namespace q9x
