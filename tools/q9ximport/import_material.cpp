// Materials: the diffuse, ambient and specular colours, the diffuse picture
// as layer 0 and an opacity picture as layer 1. Pictures are named as pack
// members (a plain file name, its extension right after its first "."),
// and handed back to be written beside the scene: as they are when the
// engine reads them (an uncompressed bottom-up TGA or a JPEG of at most
// 1024 pixels a side), otherwise converted to TGA.
#include <assimp/GltfMaterial.h>
#include <assimp/material.h>
#include <ctype.h>
#include <dirent.h>
#include <math.h>
#include <stdio.h>
#include <strings.h>
#include <sys/stat.h>

#include "import_internal.h"
#include "render/render_types.h"

namespace q9x {

namespace {

enum { ENGINE_PICTURE_SIDE = 1024 };

std::string importLower(std::string s) {
  for (char& c : s) c = char(tolower(static_cast<unsigned char>(c)));
  return s;
}

// The file name's part before its extension, with only letters, digits,
// "-" and "_": a "." inside it would make the engine read the wrong type.
std::string importStemOf(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = base.find_last_of('.');
  if (dot != std::string::npos && dot > 0) base.resize(dot);
  std::string stem;
  for (unsigned char c : base) stem += (isalnum(c) || c == '-' || c == '_') ? char(c) : '_';
  return stem.empty() ? "picture" : stem;
}

std::string importExtensionOf(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return importLower(path.substr(dot + 1));
}

// A member name not given to another picture yet (names compare without
// regard to case, as members do).
std::string importFreeName(importStatet& st, const std::string& stem, const std::string& extension) {
  std::string name = stem + "." + extension;
  for (int n = 2; st.pictureTaken.count(importLower(name)); n++) name = stem + importSay("_%d.", n) + extension;
  st.pictureTaken.insert(importLower(name));
  return name;
}

bool importIsFile(const std::string& path, long long* size) {
  struct stat s;
  if (stat(path.c_str(), &s) != 0 || !S_ISREG(s.st_mode)) return false;
  *size = s.st_size;
  return true;
}

// The picture file a material names: as written, relative to the source's
// folder, then by its name alone in that folder, in any letter case.
std::string importFindPicture(const importStatet& st, const std::string& named, long long* size) {
  std::string p = named;
  for (char& c : p)
    if (c == '\\') c = '/';
  if (p.compare(0, 7, "file://") == 0) p = p.substr(7);
  std::string tries[2] = {p[0] == '/' ? p : st.folder + "/" + p, ""};
  size_t slash = p.find_last_of('/');
  std::string base = slash == std::string::npos ? p : p.substr(slash + 1);
  tries[1] = st.folder + "/" + base;
  for (const std::string& t : tries)
    if (importIsFile(t, size)) return t;
  if (DIR* d = opendir(st.folder.c_str())) {
    std::string found;
    while (dirent* e = readdir(d))
      if (!strcasecmp(e->d_name, base.c_str())) found = st.folder + "/" + e->d_name;
    closedir(d);
    if (!found.empty() && importIsFile(found, size)) return found;
  }
  return "";
}

bool importReadFile(const std::string& path, std::vector<uint8_t>* bytes) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return false;
  uint8_t buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes->insert(bytes->end(), buf, buf + n);
  bool ok = !ferror(f);
  fclose(f);
  return ok;
}

// An uncompressed, bottom-up, true-colour TGA without an ID field, of
// sides the engine takes: the engine reads it as it is.
bool importTgaAsIs(const std::vector<uint8_t>& b) {
  if (b.size() < 18 || b[0] != 0 || b[1] != 0 || b[2] != 2 || (b[16] != 24 && b[16] != 32) || (b[17] & 0x20))
    return false;
  const int w = b[12] | b[13] << 8, h = b[14] | b[15] << 8;
  return w >= 1 && h >= 1 && w <= ENGINE_PICTURE_SIDE && h <= ENGINE_PICTURE_SIDE &&
         b.size() >= 18 + size_t(w) * h * (b[16] / 8);
}

// A JPEG the engine decodes: at most 1024 a side, and not 640 x 480, a
// size the engine's picture loader skips.
bool importJpegAsIs(const std::vector<uint8_t>& b) {
  int w, h;
  if (!importJpegSize(b, &w, &h)) return false;
  return w >= 1 && h >= 1 && w <= ENGINE_PICTURE_SIDE && h <= ENGINE_PICTURE_SIDE && !(w == 640 && h == 480);
}

// The member name of a picture given as bytes (from a file or embedded),
// with the picture added to the result; empty after a dropped line.
std::string importPictureFromBytes(importStatet& st, const std::string& stem, const std::vector<uint8_t>& bytes,
                                   const std::string& from) {
  if (importJpegAsIs(bytes)) {
    std::string name = importFreeName(st, stem, "jpg");
    st.result->pictures.push_back({name, bytes, from});
    return name;
  }
  if (importTgaAsIs(bytes)) {
    std::string name = importFreeName(st, stem, "tga");
    st.result->pictures.push_back({name, bytes, from});
    return name;
  }
  Pixels px;
  std::string reason;
  if (!importDecodePicture(bytes, &px, &reason)) {
    importDrop(st, importSay("picture %s: %s; the engine reads TGA and JPEG", from.c_str(), reason.c_str()));
    return "";
  }
  if (px.width > ENGINE_PICTURE_SIDE || px.height > ENGINE_PICTURE_SIDE)
    importDrop(st, importSay("picture %s: %d x %d pixels, halved to fit the engine's 1024 a side", from.c_str(),
                             px.width, px.height));
  importShrink(&px, ENGINE_PICTURE_SIDE);
  std::string name = importFreeName(st, stem, "tga");
  st.result->pictures.push_back({name, importEncodeTga(px), from + ", converted"});
  return name;
}

// An embedded picture: compressed bytes, or texels B, G, R, A.
std::string importEmbeddedPicture(importStatet& st, const aiTexture* tex, int index) {
  std::string stem = tex->mFilename.length ? importStemOf(importName(tex->mFilename)) : "";
  if (stem.empty() || stem == "picture") stem = importSay("%s_picture%d", importStemOf(st.stem).c_str(), index);
  std::string from = importSay("embedded picture %d", index);
  if (tex->mHeight == 0) {
    if (tex->mWidth > unsigned(IMPORT_MAX_PICTURE_BYTES)) {
      importDrop(st, importSay("%s: %u bytes, more than %d", from.c_str(), tex->mWidth, int(IMPORT_MAX_PICTURE_BYTES)));
      return "";
    }
    const uint8_t* p = reinterpret_cast<const uint8_t*>(tex->pcData);
    return importPictureFromBytes(st, stem, std::vector<uint8_t>(p, p + tex->mWidth), from);
  }
  if (tex->mWidth > unsigned(IMPORT_MAX_PICTURE_SIDE) || tex->mHeight > unsigned(IMPORT_MAX_PICTURE_SIDE)) {
    importDrop(st, importSay("%s: %u x %u pixels, too large", from.c_str(), tex->mWidth, tex->mHeight));
    return "";
  }
  Pixels px;
  px.width = int(tex->mWidth);
  px.height = int(tex->mHeight);
  px.rgba.resize(size_t(px.width) * px.height * 4);
  for (size_t i = 0; i < size_t(px.width) * px.height; i++) {
    const aiTexel& t = tex->pcData[i];
    px.rgba[4 * i] = t.r;
    px.rgba[4 * i + 1] = t.g;
    px.rgba[4 * i + 2] = t.b;
    px.rgba[4 * i + 3] = t.a;
  }
  importShrink(&px, ENGINE_PICTURE_SIDE);
  std::string name = importFreeName(st, stem, "tga");
  st.result->pictures.push_back({name, importEncodeTga(px), from + ", converted"});
  return name;
}

// The member name for a picture path of a material; empty when there is
// nothing the engine could draw.
std::string importPicture(importStatet& st, const std::string& named) {
  auto known = st.pictureNames.find(named);
  if (known != st.pictureNames.end()) return known->second;
  std::string name;
  std::pair<const aiTexture*, int> embedded = st.ai->GetEmbeddedTextureAndIndex(named.c_str());
  if (embedded.first) {
    name = importEmbeddedPicture(st, embedded.first, embedded.second);
  } else if (!named.empty() && named[0] == '*') {
    importDrop(st, importSay("picture %s: no such embedded picture", named.c_str()));
  } else {
    long long size = 0;
    std::string file = importFindPicture(st, named, &size);
    std::string ext = importExtensionOf(named);
    if (file.empty()) {
      // Named all the same, so that the picture can be put beside the scene.
      name = importFreeName(st, importStemOf(named), ext == "jpg" || ext == "jpeg" ? "jpg" : "tga");
      importDrop(st, importSay("picture %s: not found beside %s; the scene names it %s", named.c_str(),
                               st.path.c_str(), name.c_str()));
    } else if (size > IMPORT_MAX_PICTURE_BYTES) {
      importDrop(st, importSay("picture %s: %lld bytes, more than %d", file.c_str(), size, int(IMPORT_MAX_PICTURE_BYTES)));
    } else {
      std::vector<uint8_t> bytes;
      if (!importReadFile(file, &bytes))
        importDrop(st, importSay("picture %s: cannot be read", file.c_str()));
      else
        name = importPictureFromBytes(st, importStemOf(named), bytes, named);
    }
  }
  st.pictureNames[named] = name;
  return name;
}

// A one-pixel white picture whose alpha is the material's opacity: drawn
// blended, the material's colour shows through at that opacity.
std::string importOpacityPicture(importStatet& st, const std::string& material, double opacity) {
  std::vector<uint8_t> bytes(18, 0);
  bytes[2] = 2;                // uncompressed true colour
  bytes[12] = bytes[14] = 1;   // 1 x 1
  bytes[16] = 32;              // B, G, R, A
  bytes[17] = 8;               // 8 alpha bits, bottom-up
  bytes.insert(bytes.end(), {255, 255, 255, uint8_t(lround(fmin(fmax(opacity, 0.0), 1.0) * 255))});
  // The whole material name is the stem ("Glass.001" gives Glass_001_opacity.tga).
  std::string name = importFreeName(st, importStemOf(material + ".") + "_opacity", "tga");
  st.result->pictures.push_back({name, bytes, importSay("opacity %.2f of material %s", opacity, material.c_str())});
  return name;
}

void importColour(const aiMaterial* m, const char* key, unsigned type, unsigned index, float out[4]) {
  aiColor4D c;
  if (m->Get(key, type, index, c) != AI_SUCCESS) return;
  const float v[3] = {c.r, c.g, c.b};
  for (int i = 0; i < 3; i++) out[i] = isfinite(v[i]) ? fminf(fmaxf(v[i], 0.0f), 1.0f) : out[i];
  out[3] = 1;
}

const char* importTextureKind(int type) {
  switch (type) {
    case aiTextureType_SPECULAR: return "specular";
    case aiTextureType_AMBIENT: return "ambient";
    case aiTextureType_EMISSIVE: return "emissive";
    case aiTextureType_HEIGHT: return "height";
    case aiTextureType_NORMALS: return "normal";
    case aiTextureType_SHININESS: return "shininess";
    case aiTextureType_DISPLACEMENT: return "displacement";
    case aiTextureType_LIGHTMAP: return "light or occlusion";
    case aiTextureType_REFLECTION: return "reflection";
    case aiTextureType_NORMAL_CAMERA: return "normal";
    case aiTextureType_EMISSION_COLOR: return "emission";
    case aiTextureType_METALNESS: return "metalness";
    case aiTextureType_DIFFUSE_ROUGHNESS: return "roughness";
    case aiTextureType_AMBIENT_OCCLUSION: return "occlusion";
    case aiTextureType_UNKNOWN: return "other";
    default: return nullptr;
  }
}

}  // namespace

const MaterialUse& importMaterial(importStatet& st, unsigned index) {
  MaterialUse& use = st.materials[index];
  if (use.index >= 0) return use;
  const aiMaterial* m = st.ai->mMaterials[index];
  aiString aiName;
  std::string name = m->Get(AI_MATKEY_NAME, aiName) == AI_SUCCESS ? importName(aiName) : "";
  if (name.empty()) name = importSay("material %u", index);
  const std::string quoted = "\"" + name + "\"";

  Material mat;
  const float grey[4] = {0.8f, 0.8f, 0.8f, 1};
  std::copy(grey, grey + 4, mat.diffuse);
  importColour(m, AI_MATKEY_COLOR_DIFFUSE, mat.diffuse);
  // Without an ambient colour of its own, a surface turned away from the
  // lights shows its diffuse colour in the ambient light.
  std::copy(mat.diffuse, mat.diffuse + 4, mat.ambient);
  importColour(m, AI_MATKEY_COLOR_AMBIENT, mat.ambient);
  importColour(m, AI_MATKEY_COLOR_SPECULAR, mat.specular);

  aiString path;
  unsigned uv = 0;
  int diffuseType = aiTextureType_DIFFUSE;
  if (m->GetTextureCount(aiTextureType_DIFFUSE) == 0 && m->GetTextureCount(aiTextureType_BASE_COLOR) > 0)
    diffuseType = aiTextureType_BASE_COLOR;
  if (m->GetTexture(aiTextureType(diffuseType), 0, &path, nullptr, &uv) == AI_SUCCESS) {
    std::string picture = importPicture(st, importName(path));
    if (!picture.empty()) mat.layers.push_back(picture);
    use.uvChannel = uv;
    if (m->GetTextureCount(aiTextureType(diffuseType)) > 1)
      importDrop(st, "material " + quoted + ": pictures after its first diffuse one (the engine draws one)");
    aiUVTransform transform;
    if (m->Get(AI_MATKEY_UVTRANSFORM(diffuseType, 0), transform) == AI_SUCCESS &&
        (transform.mTranslation.x != 0 || transform.mTranslation.y != 0 || transform.mScaling.x != 1 ||
         transform.mScaling.y != 1 || transform.mRotation != 0))
      importDrop(st, "material " + quoted + ": the placement of its picture (offset, scale, turn)");
  }
  float opacity = 1;
  m->Get(AI_MATKEY_OPACITY, opacity);
  if (!isfinite(opacity)) opacity = 1;
  if (m->GetTexture(aiTextureType_OPACITY, 0, &path) == AI_SUCCESS) {
    if (mat.layers.empty()) {
      importDrop(st, "material " + quoted + ": an opacity picture without a diffuse picture");
    } else {
      std::string picture = importPicture(st, importName(path));
      if (!picture.empty()) {
        mat.layers.push_back(picture);
        use.flags |= BLEND_ALPHA;
      }
    }
  }
  aiString alphaMode;
  if (m->Get(AI_MATKEY_GLTF_ALPHAMODE, alphaMode) == AI_SUCCESS && !mat.layers.empty()) {
    std::string mode = importName(alphaMode);
    if (mode == "BLEND") use.flags |= BLEND_ALPHA;
    if (mode == "MASK") {
      use.flags |= BLEND_ALPHA;
      importDrop(st, "material " + quoted + ": its alpha cut-out is drawn blended");
    }
  }
  if (opacity < 0.999f) {
    if (mat.layers.empty()) {
      mat.layers.push_back(importOpacityPicture(st, name, opacity));
      use.flags |= BLEND_ALPHA;
    } else {
      importDrop(st, importSay("material %s: opacity %.2f over its picture (the engine draws material colours opaque)",
                               quoted.c_str(), opacity));
    }
  }
  int twoSided = 0;
  if (m->Get(AI_MATKEY_TWOSIDED, twoSided) == AI_SUCCESS && twoSided && !(use.flags & BLEND_ALPHA))
    use.twoSided = true;  // blended nodes are drawn from both sides anyway
  for (int type = 1; type <= AI_TEXTURE_TYPE_MAX; type++) {
    const char* kind = importTextureKind(type);
    if (kind && type != diffuseType && m->GetTextureCount(aiTextureType(type)) > 0)
      importDrop(st, importSay("material %s: its %s picture", quoted.c_str(), kind));
  }

  // The engine lights only what is not blended, and only in a scene with
  // lights; colours drawn unlit stay as they are.
  if (st.lit && !(use.flags & BLEND_ALPHA))
    for (int i = 0; i < 3; i++) {
      mat.diffuse[i] *= float(st.options->brightness);
      mat.ambient[i] *= float(st.options->brightness);
    }
  use.index = int(st.result->scene.materials.size());
  st.result->scene.materials.push_back(mat);
  std::string line = importSay("material %s: diffuse (%.3g, %.3g, %.3g)", quoted.c_str(), mat.diffuse[0],
                               mat.diffuse[1], mat.diffuse[2]);
  for (size_t i = 0; i < mat.layers.size(); i++) line += (i ? ", opacity " : ", picture ") + mat.layers[i];
  if (use.flags & BLEND_ALPHA) line += ", blended";
  if (use.twoSided) line += ", two-sided";
  st.result->converted.push_back(line);
  return use;
}

}  // namespace q9x
