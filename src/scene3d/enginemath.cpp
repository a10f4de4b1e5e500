// The math service: vectors, 4 x 4 matrices (element 4 * column + row),
// quaternions (w, x, y, z) and the evaluation of keyframe tracks. Every
// operation may write into one of its own inputs, so results are gathered in
// locals before they are stored.
#include <math.h>
#include <string.h>

#include "scene3d/q9x.h"
#include "scene3d/scene3d.h"

// ---- Vectors ------------------------------------------------------------------

static void engineCrossProduct(const float* a, const float* b, float* out) {
  float x = a[1] * b[2] - a[2] * b[1];
  float y = a[2] * b[0] - a[0] * b[2];
  float z = a[0] * b[1] - a[1] * b[0];
  out[0] = x;
  out[1] = y;
  out[2] = z;
}

static void engineNormalize(float* v) {
  float l = sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (l != 0) {
    float k = 1.0f / l;
    v[0] *= k;
    v[1] *= k;
    v[2] *= k;
  }
}

static void engineAddVector(float* a, const float* b) {
  a[0] += b[0];
  a[1] += b[1];
  a[2] += b[2];
}

static void engineSubVector(float* a, const float* b) {
  a[0] -= b[0];
  a[1] -= b[1];
  a[2] -= b[2];
}

static void engineScaleVector(float* v, float s) {
  v[0] *= s;
  v[1] *= s;
  v[2] *= s;
}

static float engineVectorLength(const float* v) { return sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

static void engineRotateVector(float* v, const float* m) {
  float x = m[0] * v[0] + m[4] * v[1] + m[8] * v[2];
  float y = m[1] * v[0] + m[5] * v[1] + m[9] * v[2];
  float z = m[2] * v[0] + m[6] * v[1] + m[10] * v[2];
  v[0] = x;
  v[1] = y;
  v[2] = z;
}

static void engineTransformPoint(float* v, const float* m) {
  engineRotateVector(v, m);
  v[0] += m[12];
  v[1] += m[13];
  v[2] += m[14];
}

// ---- Matrices -----------------------------------------------------------------

static void engineIdentityMatrix(float* m) {
  for (int i = 0; i < 16; i++) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

static void engineCopyMatrix(const float* source, float* destination) { memmove(destination, source, 16 * sizeof(float)); }

static void engineMultiplyMatrix3(const float* a, const float* b, float* destination) {
  float r[9];
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) r[3 * i + j] = a[4 * i] * b[j] + a[4 * i + 1] * b[4 + j] + a[4 * i + 2] * b[8 + j];
  for (int i = 0; i < 3; i++) {
    for (int j = 0; j < 3; j++) destination[4 * i + j] = r[3 * i + j];
    destination[4 * i + 3] = 0;
  }
}

// destination[4i + j] = sum over k of A[4i + k] * B[4k + j]: with column
// vectors that is B * A, A applied first.
static void engineMultiplyMatrix(const float* a, const float* b, float* destination) {
  float r[16];
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++)
      r[4 * i + j] = a[4 * i] * b[j] + a[4 * i + 1] * b[4 + j] + a[4 * i + 2] * b[8 + j] + a[4 * i + 3] * b[12 + j];
  memcpy(destination, r, sizeof r);
}

// In-place inverse of an affine matrix: the 3 x 3 block through its adjugate
// and determinant, the translation moved back through the new block. A
// singular block gives non-finite values; nothing is tested.
static void engineInvertMatrix(float* m) {
  // e(r, c) is row r, column c.
  auto e = [m](int r, int c) { return m[4 * c + r]; };
  float c00 = e(1, 1) * e(2, 2) - e(1, 2) * e(2, 1);
  float c01 = e(1, 2) * e(2, 0) - e(1, 0) * e(2, 2);
  float c02 = e(1, 0) * e(2, 1) - e(1, 1) * e(2, 0);
  float c10 = e(0, 2) * e(2, 1) - e(0, 1) * e(2, 2);
  float c11 = e(0, 0) * e(2, 2) - e(0, 2) * e(2, 0);
  float c12 = e(0, 1) * e(2, 0) - e(0, 0) * e(2, 1);
  float c20 = e(0, 1) * e(1, 2) - e(0, 2) * e(1, 1);
  float c21 = e(0, 2) * e(1, 0) - e(0, 0) * e(1, 2);
  float c22 = e(0, 0) * e(1, 1) - e(0, 1) * e(1, 0);
  float det = e(0, 0) * c00 + e(0, 1) * c01 + e(0, 2) * c02;
  float k = 1.0f / det;
  // The inverse's row r, column c is cofactor (c, r) times k.
  float inv[3][3] = {{c00 * k, c10 * k, c20 * k}, {c01 * k, c11 * k, c21 * k}, {c02 * k, c12 * k, c22 * k}};
  float t[3] = {m[12], m[13], m[14]};
  for (int r = 0; r < 3; r++) {
    for (int c = 0; c < 3; c++) m[4 * c + r] = inv[r][c];
    m[12 + r] = -(inv[r][0] * t[0] + inv[r][1] * t[1] + inv[r][2] * t[2]);
  }
}

static void engineScaleMatrix(float* m, const float* s) {
  for (int r = 0; r < 3; r++) {
    m[r] *= s[r];
    m[r + 4] *= s[r];
    m[r + 8] *= s[r];
  }
}

// The rotation block of q's conjugate in column-vector terms; the other
// seven elements are left alone.
static void engineQuatToMatrix(const float* q, float* m) {
  float w = q[0], x = q[1], y = q[2], z = q[3];
  m[0] = 1 - 2 * (y * y + z * z);
  m[1] = 2 * (x * y - w * z);
  m[2] = 2 * (x * z + w * y);
  m[4] = 2 * (x * y + w * z);
  m[5] = 1 - 2 * (x * x + z * z);
  m[6] = 2 * (y * z - w * x);
  m[8] = 2 * (x * z - w * y);
  m[9] = 2 * (y * z + w * x);
  m[10] = 1 - 2 * (x * x + y * y);
}

static void engineAxisAngleToMatrix(const float* v, float* m) {
  float a = v[0], x = v[1], y = v[2], z = v[3];
  float c = cosf(a), s = sinf(a), k = 1 - c;
  m[0] = c + k * x * x;
  m[1] = k * x * y + s * z;
  m[2] = k * x * z - s * y;
  m[4] = k * x * y - s * z;
  m[5] = c + k * y * y;
  m[6] = k * y * z + s * x;
  m[8] = k * x * z + s * y;
  m[9] = k * y * z - s * x;
  m[10] = c + k * z * z;
  m[3] = m[7] = m[11] = m[12] = m[13] = m[14] = 0;
  m[15] = 1;
}

// View matrix of a camera: rows right, up, back (Z is the world's up),
// turned by roll about the viewing direction, after moving the eye to the
// origin.
static void engineCameraMatrix(camerat* camera, float* m) {
  float d[3] = {camera->eye[0], camera->eye[1], camera->eye[2]};
  engineSubVector(d, camera->target);
  engineNormalize(d);
  // Looking straight up or down, rounding can leave |d.z| a hair off 1: that
  // is still the degenerate case (no horizontal part), not a tiny s that
  // would zero the right vector, nor the square root of a negative number.
  float s2 = 1 - d[2] * d[2];
  float s = (s2 > 0 && (d[0] != 0 || d[1] != 0)) ? sqrtf(s2) : 0.0f;
  float a[16], r[16], t[16], x[16];
  engineIdentityMatrix(a);
  if (s != 0) {
    a[0] = -d[1] / s;
    a[4] = d[0] / s;
    a[1] = -d[0] * d[2] / s;
    a[5] = -d[1] * d[2] / s;
    a[9] = s;
    a[2] = d[0];
    a[6] = d[1];
    a[10] = d[2];
  }
  engineIdentityMatrix(r);
  r[0] = cosf(camera->roll);
  r[1] = sinf(camera->roll);
  r[4] = -sinf(camera->roll);
  r[5] = cosf(camera->roll);
  engineIdentityMatrix(t);
  t[12] = -camera->eye[0];
  t[13] = -camera->eye[1];
  t[14] = -camera->eye[2];
  engineMultiplyMatrix(a, r, x);
  engineMultiplyMatrix(t, x, m);
}

// ---- Quaternions --------------------------------------------------------------

static void engineAxisAngleToQuat(float* v) {
  float h = v[0] * 0.5f;
  float s = sinf(h);
  v[0] = cosf(h);
  v[1] *= s;
  v[2] *= s;
  v[3] *= s;
}

static void engineMultiplyQuat(const float* a, const float* b, float* out) {
  float w = a[0] * b[0] - a[1] * b[1] - a[2] * b[2] - a[3] * b[3];
  float x = a[1] * b[0] + a[0] * b[1] + a[2] * b[3] - a[3] * b[2];
  float y = a[2] * b[0] + a[0] * b[2] + a[3] * b[1] - a[1] * b[3];
  float z = a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1];
  out[0] = w;
  out[1] = x;
  out[2] = y;
  out[3] = z;
}

// Spherical interpolation along the shorter arc (q is negated when the two
// lie in opposite hemispheres); nearly equal quaternions mix linearly.
static void engineSlerp(const float* p, const float* q, float* out, float t) {
  float c = p[0] * q[0] + p[1] * q[1] + p[2] * q[2] + p[3] * q[3];
  float sign = 1;
  if (c < 0) {
    c = -c;
    sign = -1;
  }
  float k0, k1;
  if (1.0 - double(c) > 0.00001) {
    double theta = acos(double(c));
    double st = sin(theta);
    k0 = float(sin(theta - t * theta) / st);
    k1 = float(sign * sin(t * theta) / st);
  } else {
    k0 = 1 - t;
    k1 = sign * t;
  }
  float r[4];
  for (int i = 0; i < 4; i++) r[i] = k0 * p[i] + k1 * q[i];
  memcpy(out, r, sizeof r);
}

// ---- Keys ---------------------------------------------------------------------

// Which key components dims selects: the first one and how many.
static bool componentsOf(int dims, int* first, int* count) {
  switch (dims) {
    case 1: *first = 0, *count = 1; return true;
    case 3: *first = 1, *count = 3; return true;
    case 4: *first = 0, *count = 4; return true;
    default: return false;
  }
}

// The segment of t: the first i with frame[i] <= t <= frame[i + 1]. Without
// one, *key is the key whose value stands (the first before the track, the
// last after it) and the result is -1.
template <class K>
static int findSegment(const K* keys, int n, float t, int* key) {
  for (int i = 0; i + 1 < n; i++)
    if (float(keys[i].frame) <= t && t <= float(keys[i + 1].frame)) return i;
  *key = t < float(keys[0].frame) ? 0 : n - 1;
  return -1;
}

// Position of t inside segment i, 0 at its first key, 1 at its last. Two keys
// on the same frame make a jump: t on that frame takes the later key.
template <class K>
static float segmentParameter(const K* keys, int i, float t) {
  float span = float(keys[i + 1].frame) - float(keys[i].frame);
  if (span == 0) return 1;
  return (t - float(keys[i].frame)) / span;
}

// Accelerates over the first `start` of the segment, runs at constant speed,
// decelerates over the last `end`; 0 maps to 0 and 1 to 1.
static float engineEase(float u, float start, float end) {
  float s = start + end;
  if (s == 0) return u;
  if (s > 1) {
    start = start / s;
    end = end / s;
  }
  float r = 1 / (2 - start - end);
  if (u < start) return u * u * r / start;
  if (u < 1 - end) return r * (2 * u - start);
  // With no deceleration the curve ends at 1; (1 - u)^2 / end would be 0 / 0
  // exactly at the segment's last key.
  if (end == 0) return 1;
  return 1 - (1 - u) * (1 - u) * r / end;
}

static void enginePrepareSplineKeys(tcbkeyt* keys, int n) {
  if (n <= 1) return;
  for (int c = 0; c < 4; c++) {
    for (int k = 1; k <= n - 2; k++) {
      tcbkeyt& key = keys[k];
      float g1 = (key.value[c] - keys[k - 1].value[c]) * (1 + key.bias);
      float g2 = (keys[k + 1].value[c] - key.value[c]) * (1 - key.bias);
      float g3 = (g2 - g1) / 2;
      key.inTangent(c) = (g1 + (1 + key.continuity) * g3) * (1 - key.tension);
      key.outTangent(c) = (g1 + (1 - key.continuity) * g3) * (1 - key.tension);
    }
    if (n == 2) {
      float d = (1 - keys[0].tension) * (keys[1].value[c] - keys[0].value[c]);
      keys[0].outTangent(c) = d;
      keys[1].inTangent(c) = d;
    }
    float d = keys[1].value[c] - keys[0].value[c];
    keys[0].inTangent(c) = d;
    keys[0].outTangent(c) = (1.5f * d - 0.5f * keys[1].inTangent(c)) * (1 - keys[0].tension);
    int l = n - 1;
    d = keys[l].value[c] - keys[l - 1].value[c];
    keys[l].outTangent(c) = d;
    keys[l].inTangent(c) = (1.5f * d - 0.5f * keys[l - 1].outTangent(c)) * (1 - keys[l].tension);
  }
}

static int engineInterpolateSpline(tcbkeyt* keys, int n, float t, float* out, int dims) {
  int first, count, key;
  if (n <= 0 || !componentsOf(dims, &first, &count)) return 1;
  int i = findSegment(keys, n, t, &key);
  if (i < 0) {
    for (int c = 0; c < count; c++) out[c] = keys[key].value[first + c];
    return 1;
  }
  float u = engineEase(segmentParameter(keys, i, t), keys[i].easeStart, keys[i].easeEnd);
  float u2 = u * u, u3 = u2 * u;
  float h00 = 2 * u3 - 3 * u2 + 1;
  float h01 = 1 - h00;
  float h10 = u3 - 2 * u2 + u;
  float h11 = u3 - u2;
  for (int c = 0; c < count; c++) {
    int v = first + c;
    out[c] = h00 * keys[i].value[v] + h01 * keys[i + 1].value[v] + h10 * keys[i].outTangent(v) +
             h11 * keys[i + 1].inTangent(v);
  }
  return 1;
}

static void enginePrepareRotationKeys(tcbkeyt* keys, int n) {
  if (n <= 1) return;
  for (int k = 1; k <= n - 2; k++) {
    tcbkeyt& key = keys[k];
    const float* p = keys[k - 1].value;
    const float* q = key.value;
    const float* r = keys[k + 1].value;
    float x[4], y[4], z[4], w[4];
    engineSlerp(q, p, x, -(1 + key.bias) / 3);
    engineSlerp(q, r, y, (1 - key.bias) / 3);
    engineSlerp(x, y, z, (1 + key.continuity) / 2);
    engineSlerp(x, y, w, 0.5f - key.continuity / 2);
    engineSlerp(q, z, key.inControl(), key.tension - 1);
    engineSlerp(q, w, key.outControl(), 1 - key.tension);
  }
  tcbkeyt& k0 = keys[0];
  memset(k0.inControl(), 0, 4 * sizeof(float));
  engineSlerp(k0.value, keys[1].value, k0.outControl(), (1 + k0.continuity * k0.bias) * (1 - k0.tension) / 3);
  tcbkeyt& kl = keys[n - 1];
  engineSlerp(kl.value, keys[n - 2].value, kl.inControl(), (1 - kl.continuity * kl.bias) * (1 - kl.tension) / 3);
}

// The cubic Bezier curve through key i, its out control, key i + 1's in
// control and key i + 1, evaluated by repeated slerp.
static int engineInterpolateRotation(tcbkeyt* keys, int n, float t, float* out) {
  int key;
  if (n <= 0) return 1;
  int i = findSegment(keys, n, t, &key);
  if (i < 0) {
    memcpy(out, keys[key].value, 4 * sizeof(float));
    return 1;
  }
  float u = engineEase(segmentParameter(keys, i, t), keys[i].easeStart, keys[i].easeEnd);
  float x1[4], x2[4], x3[4], x4[4], x5[4];
  engineSlerp(keys[i].value, keys[i].outControl(), x1, u);
  engineSlerp(keys[i].outControl(), keys[i + 1].inControl(), x2, u);
  engineSlerp(keys[i + 1].inControl(), keys[i + 1].value, x3, u);
  engineSlerp(x1, x2, x4, u);
  engineSlerp(x2, x3, x5, u);
  engineSlerp(x4, x5, out, u);
  return 1;
}

template <class K>
static int interpolateLinearKeys(const K* keys, int n, float t, float* out, int dims) {
  int first, count, key;
  if (n <= 0 || !componentsOf(dims, &first, &count)) return 1;
  int i = findSegment(keys, n, t, &key);
  if (i < 0) {
    for (int c = 0; c < count; c++) out[c] = keys[key].value[first + c];
    return 1;
  }
  float u = segmentParameter(keys, i, t);
  for (int c = 0; c < count; c++)
    out[c] = (1 - u) * keys[i].value[first + c] + u * keys[i + 1].value[first + c];
  return 1;
}

static int engineInterpolateLinear(linkeyt* keys, int n, float t, float* out, int dims) {
  return interpolateLinearKeys(keys, n, t, out, dims);
}

static int engineInterpolateShortLinear(shortkeyt* keys, int n, float t, float* out, int dims) {
  return interpolateLinearKeys(keys, n, t, out, dims);
}

static void enginePrepareAxisAngleKeys(tcbkeyt* keys, int n) { enginePrepareSplineKeys(keys, n); }

static int engineInterpolateAxisAngle(tcbkeyt* keys, int n, float t, float* out) {
  if (n <= 0) return 1;
  engineInterpolateSpline(keys, n, t, out, 4);
  engineNormalize(out + 1);
  return 1;
}

static const engine_Interface engineTable = {
    .crossProduct = engineCrossProduct,
    .normalize = engineNormalize,
    .addVector = engineAddVector,
    .subVector = engineSubVector,
    .scaleVector = engineScaleVector,
    .vectorLength = engineVectorLength,
    .rotateVector = engineRotateVector,
    .transformPoint = engineTransformPoint,
    .identityMatrix = engineIdentityMatrix,
    .copyMatrix = engineCopyMatrix,
    .multiplyMatrix3 = engineMultiplyMatrix3,
    .multiplyMatrix = engineMultiplyMatrix,
    .invertMatrix = engineInvertMatrix,
    .scaleMatrix = engineScaleMatrix,
    .quatToMatrix = engineQuatToMatrix,
    .axisAngleToQuat = engineAxisAngleToQuat,
    .multiplyQuat = engineMultiplyQuat,
    .slerp = engineSlerp,
    .prepareRotationKeys = enginePrepareRotationKeys,
    .interpolateRotation = engineInterpolateRotation,
    .prepareSplineKeys = enginePrepareSplineKeys,
    .interpolateSpline = engineInterpolateSpline,
    .interpolateLinear = engineInterpolateLinear,
    .interpolateShortLinear = engineInterpolateShortLinear,
    .ease = engineEase,
    .cameraMatrix = engineCameraMatrix,
    .axisAngleToMatrix = engineAxisAngleToMatrix,
    .prepareAxisAngleKeys = enginePrepareAxisAngleKeys,
    .interpolateAxisAngle = engineInterpolateAxisAngle,
};

const engine_Interface* getEngineInterface(void) { return &engineTable; }
