// The math service. Expected values are worked out by hand or printed by
// reference_values.py (double precision, written from the definitions), not
// taken from the service's own output.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <vector>

#include "scene3d/q9x.h"
#include "scene3d/scene3d.h"

namespace {

const engine_Interface* e = getEngineInterface();
const float R2 = 0.70710678f;  // sqrt(1/2)

void expectNear(const float* expected, const float* actual, int n, float tolerance = 1e-6f) {
  for (int i = 0; i < n; i++) EXPECT_NEAR(expected[i], actual[i], tolerance) << "element " << i;
}
void expectNear(const std::vector<float>& expected, const float* actual, int n, float tolerance = 1e-6f) {
  ASSERT_EQ(size_t(n), expected.size());
  expectNear(expected.data(), actual, n, tolerance);
}

// A column-vector product in double precision, independent of the service.
void product(const float* a, const float* b, double* out) {
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++) {
      double s = 0;
      for (int k = 0; k < 4; k++) s += double(a[4 * k + r]) * b[4 * c + k];
      out[4 * c + r] = s;
    }
}

TEST(EngineTable, HasAllTwentyNineSlots) {
  static_assert(sizeof(engine_Interface) == 29 * sizeof(void*), "29 slots");
  const void* const* slots = reinterpret_cast<const void* const*>(e);
  for (int i = 0; i < 29; i++) EXPECT_NE(nullptr, slots[i]) << "slot " << i;
}

TEST(Vectors, BasicOperations) {
  float x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, out[3];
  e->crossProduct(x, y, out);
  expectNear({0, 0, 1}, out, 3);
  e->crossProduct(y, x, y);  // into its own input
  expectNear({0, 0, -1}, y, 3);

  float v[3] = {3, 4, 0};
  EXPECT_FLOAT_EQ(5, e->vectorLength(v));
  e->normalize(v);
  expectNear({0.6f, 0.8f, 0}, v, 3);
  float zero[3] = {0, 0, 0};
  e->normalize(zero);
  expectNear({0, 0, 0}, zero, 3);

  float a[3] = {1, 2, 3}, b[3] = {0.5f, -1, 4};
  e->addVector(a, b);
  expectNear({1.5f, 1, 7}, a, 3);
  e->subVector(a, b);
  e->scaleVector(a, -2);
  expectNear({-2, -4, -6}, a, 3);
}

TEST(Matrices, RotateAndTransformUseColumnOrder) {
  // Rotation by 90 degrees about Z (x -> y) and translation (10, 20, 30).
  float m[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};
  float v[3] = {1, 2, 3};
  e->rotateVector(v, m);
  expectNear({-2, 1, 3}, v, 3);
  float p[3] = {1, 2, 3};
  e->transformPoint(p, m);
  expectNear({8, 21, 33}, p, 3);
}

TEST(Matrices, MultiplyAppliesTheFirstArgumentFirstAndMayWriteIntoASource) {
  float p[16], m[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1};
  e->identityMatrix(p);
  p[12] = 1, p[13] = 2, p[14] = 3;
  e->multiplyMatrix(p, m, m);  // M := M * P, the translation applied first
  float expected[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 8, 1, 3, 1};
  expectNear(expected, m, 16);

  float a[16], b[16];
  for (int i = 0; i < 16; i++) a[i] = float(i + 1), b[i] = float(16 - i);
  double ref[16];
  product(b, a, ref);  // B * A in column-vector terms
  e->multiplyMatrix(a, b, a);
  for (int i = 0; i < 16; i++) EXPECT_DOUBLE_EQ(ref[i], a[i]);
}

TEST(Matrices, Multiply3LeavesTheTranslationRow) {
  float a[16], b[16], d[16];
  for (int i = 0; i < 16; i++) a[i] = float(i + 1), b[i] = float(i % 5), d[i] = 99;
  e->multiplyMatrix3(a, b, d);
  // d[4i + j] = sum over k < 3 of a[4i + k] * b[4k + j]
  EXPECT_FLOAT_EQ(1 * 0 + 2 * 4 + 3 * 3, d[0]);        // i 0, j 0
  EXPECT_FLOAT_EQ(5 * 2 + 6 * 1 + 7 * 0, d[6]);        // i 1, j 2
  EXPECT_FLOAT_EQ(9 * 1 + 10 * 0 + 11 * 4, d[9]);      // i 2, j 1
  for (int i : {3, 7, 11}) EXPECT_EQ(0, d[i]);
  for (int i : {12, 13, 14, 15}) EXPECT_EQ(99, d[i]);
}

TEST(Matrices, InvertGivesTheInverseOfAnAffineMatrix) {
  // Rotation about an oblique axis, non-uniform scale, translation.
  float m[16];
  float aa[4] = {0.7f, 0.267261f, 0.534522f, 0.801784f};
  e->axisAngleToMatrix(aa, m);
  float s[3] = {2, 0.5f, 3};
  e->scaleMatrix(m, s);
  m[12] = 4, m[13] = -5, m[14] = 6;
  float inv[16];
  memcpy(inv, m, sizeof m);
  e->invertMatrix(inv);
  double id[16];
  product(m, inv, id);
  for (int i = 0; i < 16; i++) EXPECT_NEAR(i % 5 == 0 ? 1 : 0, id[i], 1e-5) << i;
  product(inv, m, id);
  for (int i = 0; i < 16; i++) EXPECT_NEAR(i % 5 == 0 ? 1 : 0, id[i], 1e-5) << i;

  // Hand value: diag(2, 4, 5) with translation (2, 4, 5) inverts to
  // diag(0.5, 0.25, 0.2) with translation (-1, -1, -1).
  float d[16] = {2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 5, 0, 2, 4, 5, 1};
  e->invertMatrix(d);
  expectNear({0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0.2f, 0, -1, -1, -1, 1}, d, 16);
}

TEST(Matrices, InvertOfASingularMatrixGivesNonFiniteValues) {
  float m[16] = {1, 2, 3, 0, 2, 4, 6, 0, 0, 0, 1, 0, 1, 1, 1, 1};
  e->invertMatrix(m);
  EXPECT_FALSE(std::isfinite(m[0]));
  EXPECT_EQ(0, m[3]);
  EXPECT_EQ(1, m[15]);
}

// copyMatrix shares its type with quatToMatrix and axisAngleToMatrix: it
// copies all sixteen elements, in order, and nothing more.
TEST(Matrices, CopyTakesAllSixteenElementsInOrder) {
  float source[16], destination[17];
  for (int i = 0; i < 16; i++) source[i] = float(i * i) - 7.5f;
  for (float& d : destination) d = 99;
  e->copyMatrix(source, destination);
  expectNear(source, destination, 16, 0);
  EXPECT_EQ(99, destination[16]);
}

TEST(Matrices, ScaleMultipliesRows) {
  float m[16];
  for (int i = 0; i < 16; i++) m[i] = 1;
  float s[3] = {2, 3, 4};
  e->scaleMatrix(m, s);
  expectNear({2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 1, 1, 1, 1}, m, 16);
}

TEST(Rotations, QuatToMatrixRotatesByTheConjugate) {
  // q turns 90 degrees about +Z; its matrix turns the other way: x -> -y.
  float q[4] = {R2, 0, 0, R2}, m[16];
  for (float& x : m) x = 7;
  e->quatToMatrix(q, m);
  float v[3] = {1, 0, 0};
  e->rotateVector(v, m);
  expectNear({0, -1, 0}, v, 3);
  for (int i : {3, 7, 11, 12, 13, 14, 15}) EXPECT_EQ(7, m[i]);

  // The axis-angle matrix is the usual rotation: x -> +y.
  float aa[4] = {float(M_PI / 2), 0, 0, 1};
  e->axisAngleToMatrix(aa, m);
  float w[3] = {1, 0, 0};
  e->rotateVector(w, m);
  expectNear({0, 1, 0}, w, 3);
  EXPECT_EQ(0, m[12]);
  EXPECT_EQ(1, m[15]);

  e->axisAngleToQuat(aa);
  expectNear(q, aa, 4);
}

TEST(Rotations, HamiltonProduct) {
  float i[4] = {0, 1, 0, 0}, j[4] = {0, 0, 1, 0}, out[4];
  e->multiplyQuat(i, j, out);
  expectNear({0, 0, 0, 1}, out, 4);
  e->multiplyQuat(j, i, out);
  expectNear({0, 0, 0, -1}, out, 4);
  float a[4] = {1, 2, 3, 4}, b[4] = {5, 6, 7, 8};
  e->multiplyQuat(a, b, a);  // (1 + 2i + 3j + 4k)(5 + 6i + 7j + 8k), worked by hand
  expectNear({-60, 12, 30, 24}, a, 4);
}

TEST(Slerp, FollowsTheArcAndExtrapolates) {
  float p[4] = {1, 0, 0, 0}, q[4] = {R2, 0, 0, R2}, out[4];
  e->slerp(p, q, out, 0.5f);
  expectNear({float(cos(M_PI / 8)), 0, 0, float(sin(M_PI / 8))}, out, 4);
  e->slerp(p, q, out, 1.5f);
  expectNear({float(cos(3 * M_PI / 8)), 0, 0, float(sin(3 * M_PI / 8))}, out, 4);
  e->slerp(p, q, q, 0);  // into its own input
  expectNear(p, q, 4);
}

TEST(Slerp, TakesTheShorterArc) {
  float p[4] = {0.5f, 0.5f, 0.5f, 0.5f}, negated[4] = {-0.5f, -0.5f, -0.5f, -0.5f}, out[4];
  e->slerp(p, negated, out, 0.5f);
  expectNear(p, out, 4);
  // 90 degrees about Z against the negation of 0 degrees: the arc is 45 degrees.
  float q[4] = {R2, 0, 0, R2}, minusOne[4] = {-1, 0, 0, 0};
  e->slerp(q, minusOne, out, 1);
  expectNear({1, 0, 0, 0}, out, 4);  // the end of the shorter arc is minusOne negated
  e->slerp(q, minusOne, out, 0.5f);
  expectNear({float(cos(M_PI / 8)), 0, 0, float(sin(M_PI / 8))}, out, 4);
}

TEST(Slerp, NearlyEqualQuaternionsMixLinearly) {
  // 1 - dot = 4e-6, below the 1e-5 threshold: (1 - t) p + t q, not renormalised.
  const double c = 0.999996, s = sqrt(1 - c * c);
  float p[4] = {1, 0, 0, 0}, q[4] = {float(c), float(s), 0, 0}, out[4];
  e->slerp(p, q, out, 0.5f);
  EXPECT_NEAR((1 + q[0]) / 2, out[0], 1.2e-7);
  EXPECT_NEAR(q[1] / 2, out[1], 1.2e-7);
  // On the arc the middle would be cos(theta / 2), a visibly different value.
  EXPECT_GT(fabs(sqrt((1 + c) / 2) - out[0]), 5e-7);
  float minus[4] = {-q[0], -q[1], 0, 0};
  e->slerp(p, minus, out, 0.5f);
  EXPECT_NEAR((1 + q[0]) / 2, out[0], 1.2e-7);
}

TEST(Ease, Curve) {
  struct {
    float u, start, end, expected;
  } cases[] = {
      {0.37f, 0, 0, 0.37f},           // no easing
      {0.5f, 0.8f, 0.8f, 0.5f},       // fractions summing above 1 are scaled to 0.5 and 0.5
      {0.25f, 0.5f, 0, 0.0833333f},   // speeding up: 0.25^2 * (1 / 1.5) / 0.5
      {0.75f, 0.5f, 0, 0.6666667f},   // constant speed: (2 * 0.75 - 0.5) / 1.5
      {0.9f, 0.2f, 0.3f, 0.9777778f}, // slowing down: 1 - 0.1^2 * (1 / 1.5) / 0.3
      {0, 0.2f, 0.3f, 0},
      {1, 0.2f, 0.3f, 1},
      {1, 0.5f, 0, 1},  // the last key of a segment that only speeds up
  };
  for (const auto& c : cases)
    EXPECT_NEAR(c.expected, e->ease(c.u, c.start, c.end), 1e-6) << c.u << " " << c.start << " " << c.end;
}

tcbkeyt splineKey(int frame, float v0, float v1, float v2, float v3) {
  tcbkeyt k{};
  k.frame = frame;
  k.value[0] = v0, k.value[1] = v1, k.value[2] = v2, k.value[3] = v3;
  return k;
}

TEST(Splines, TwoKeysWithoutTensionMoveLinearly) {
  tcbkeyt keys[2] = {splineKey(0, 1, 2, 3, 4), splineKey(10, 3, -2, 3, 14)};
  e->prepareSplineKeys(keys, 2);
  for (int c = 0; c < 4; c++) {
    float d = keys[1].value[c] - keys[0].value[c];
    EXPECT_FLOAT_EQ(d, keys[0].outTangent(c));
    EXPECT_FLOAT_EQ(d, keys[1].inTangent(c));
  }
  float out[4];
  e->interpolateSpline(keys, 2, 2.5f, out, 3);
  expectNear({1, 3, 6.5f}, out, 3, 1e-5f);
  e->interpolateSpline(keys, 2, 7.5f, out, 1);
  EXPECT_NEAR(2.5f, out[0], 1e-5);
}

TEST(Splines, TensionContinuityBiasAndEase) {
  tcbkeyt keys[3] = {splineKey(0, 1, 0, 2, -1), splineKey(10, 4, 3, -2, 0.5f), splineKey(30, 2, 5, 1, 3)};
  float tcb[3][3] = {{0.2f, 0, 0}, {0.3f, -0.4f, 0.5f}, {-0.1f, 0, 0}};
  for (int k = 0; k < 3; k++) keys[k].tension = tcb[k][0], keys[k].continuity = tcb[k][1], keys[k].bias = tcb[k][2];
  keys[1].easeStart = 0.3f, keys[1].easeEnd = 0.2f;
  e->prepareSplineKeys(keys, 3);
  // From reference_values.py.
  const float in[3][4] = {{3, 3, -4, 1.5f}, {1.995f, 2.415f, -2.625f, 1.365f}, {-3.55025f, 2.51075f, 5.23875f, 3.52825f}};
  const float out[3][4] = {{2.802f, 2.634f, -3.75f, 1.254f}, {0.455f, 1.435f, -0.525f, 1.085f}, {-2, 2, 3, 2.5f}};
  for (int k = 0; k < 3; k++)
    for (int c = 0; c < 4; c++) {
      EXPECT_NEAR(in[k][c], keys[k].inTangent(c), 1e-5) << k << " " << c;
      EXPECT_NEAR(out[k][c], keys[k].outTangent(c), 1e-5) << k << " " << c;
    }
  struct {
    float t, value[4];
  } cases[] = {{4, {2.2679680f, 1.2034560f, 0.3040000f, -0.4224640f}},
               {17, {3.8995745f, 3.4256735f, -1.8222578f, 0.9101239f}},
               {26.5f, {2.3547321f, 4.7485092f, 0.4765053f, 2.6469210f}}};
  for (const auto& c : cases) {
    float v[4];
    e->interpolateSpline(keys, 3, c.t, v, 4);
    expectNear(c.value, v, 4, 2e-5f);
    e->interpolateSpline(keys, 3, c.t, v, 3);  // components 1 to 3
    expectNear(c.value + 1, v, 3, 2e-5f);
  }
}

TEST(Rotations, SplineByRepeatedSlerp) {
  // Keys: 0 rad about Z, 1.2 rad about Z, 1.0 rad about (1, 1, 0).
  tcbkeyt keys[3] = {splineKey(0, 1, 0, 0, 0), splineKey(20, 0.8253356f, 0, 0, 0.5646425f),
                     splineKey(40, 0.8775826f, 0.3390050f, 0.3390050f, 0)};
  float tcb[3][3] = {{0, 0.5f, 0.5f}, {0.25f, 0.2f, -0.3f}, {0.1f, 0.4f, 0.6f}};
  for (int k = 0; k < 3; k++) keys[k].tension = tcb[k][0], keys[k].continuity = tcb[k][1], keys[k].bias = tcb[k][2];
  keys[2].outControl()[0] = 42;  // the last key's out control is left alone
  e->prepareRotationKeys(keys, 3);
  expectNear({0, 0, 0, 0}, keys[0].inControl(), 4);
  expectNear({0.9689124f, 0, 0, 0.2474040f}, keys[0].outControl(), 4, 2e-6f);
  expectNear({0.7830490f, -0.0732823f, -0.0732823f, 0.6132648f}, keys[1].inControl(), 4, 2e-6f);
  expectNear({0.8276218f, 0.0491094f, 0.0491094f, 0.5569728f}, keys[1].outControl(), 4, 2e-6f);
  expectNear({0.9118990f, 0.2724551f, 0.2724551f, 0.1413388f}, keys[2].inControl(), 4, 2e-6f);
  EXPECT_EQ(42, keys[2].outControl()[0]);
  float q[4];
  EXPECT_EQ(1, e->interpolateRotation(keys, 3, 5, q));
  expectNear({0.9783222f, -0.0107461f, -0.0107461f, 0.2065302f}, q, 4, 3e-6f);
  e->interpolateRotation(keys, 3, 30, q);
  expectNear({0.9058918f, 0.1708544f, 0.1708544f, 0.3478183f}, q, 4, 3e-6f);
}

// Keys at frames 0, 10 and 20, evaluated before, on and after them, through
// every kind of interpolation.
TEST(Keys, OutsideTheTrackAndExactlyOnAKey) {
  tcbkeyt spline[3] = {splineKey(0, 1, 2, 3, 4), splineKey(10, 5, 6, 7, 8), splineKey(20, 9, 10, 11, 12)};
  linkeyt lin[3] = {};
  shortkeyt shortKeys[3] = {};
  for (int k = 0; k < 3; k++) {
    memcpy(lin[k].value, spline[k].value, 16);
    memcpy(shortKeys[k].value, spline[k].value, 16);
    lin[k].frame = shortKeys[k].frame = spline[k].frame;
  }
  e->prepareSplineKeys(spline, 3);
  struct {
    float t;
    int key;
  } cases[] = {{-5, 0}, {0, 0}, {10, 1}, {20, 2}, {25, 2}};
  for (const auto& c : cases) {
    float out[4];
    const float* want = spline[c.key].value;
    EXPECT_EQ(1, e->interpolateSpline(spline, 3, c.t, out, 4));
    expectNear(want, out, 4, 1e-5f);
    EXPECT_EQ(1, e->interpolateLinear(lin, 3, c.t, out, 3));
    expectNear(want + 1, out, 3);
    EXPECT_EQ(1, e->interpolateShortLinear(shortKeys, 3, c.t, out, 1));
    EXPECT_FLOAT_EQ(want[0], out[0]);
  }
  tcbkeyt one = splineKey(7, 1, 2, 3, 4);
  float out[4] = {};
  e->interpolateSpline(&one, 1, 100, out, 3);
  expectNear({2, 3, 4}, out, 3);
}

TEST(Keys, LinearInterpolationIsNotEased) {
  linkeyt keys[2] = {};
  keys[0].frame = 10, keys[1].frame = 14;
  for (int c = 0; c < 4; c++) keys[0].value[c] = float(c), keys[1].value[c] = float(10 * c + 4);
  float out[4];
  e->interpolateLinear(keys, 2, 11, out, 4);  // u = 0.25
  expectNear({1, 4.25f, 7.5f, 10.75f}, out, 4, 1e-5f);
  shortkeyt s[2] = {{{0, 1, 2, 3}, 0}, {{4, 5, 6, 7}, 8}};
  e->interpolateShortLinear(s, 2, 6, out, 3);  // u = 0.75
  expectNear({4, 5, 6}, out, 3);
}

TEST(Keys, DegenerateTracksAreHarmless) {
  // Two keys on one frame: the later one holds from that frame on.
  linkeyt jump[3] = {};
  jump[0].frame = 0, jump[1].frame = 0, jump[2].frame = 10;
  jump[0].value[0] = 1, jump[1].value[0] = 2, jump[2].value[0] = 3;
  float out[4] = {-1, -1, -1, -1};
  e->interpolateLinear(jump, 3, 0, out, 1);
  EXPECT_EQ(2, out[0]);
  // No keys, or a component count the service does not know: nothing written.
  out[0] = -1;
  EXPECT_EQ(1, e->interpolateLinear(jump, 0, 5, out, 1));
  EXPECT_EQ(1, e->interpolateLinear(jump, 3, 5, out, 2));
  EXPECT_EQ(1, e->interpolateSpline(nullptr, 0, 5, out, 3));
  EXPECT_EQ(1, e->interpolateRotation(nullptr, 0, 5, out));
  EXPECT_EQ(-1, out[0]);
}

TEST(Keys, AxisAngleSplineNormalisesTheAxis) {
  tcbkeyt keys[2] = {splineKey(0, 0.5f, 0, 0, 2), splineKey(10, 1.5f, 4, 0, 0)};
  e->prepareAxisAngleKeys(keys, 2);
  float out[4];
  EXPECT_EQ(1, e->interpolateAxisAngle(keys, 2, 5, out));
  // Linear between the keys at u = 0.5: angle 1, axis (2, 0, 1) normalised.
  expectNear({1, 0.8944272f, 0, 0.4472136f}, out, 4, 1e-5f);
}

TEST(Camera, ViewMatrixMatchesALookAtTurnedByRoll) {
  camerat cam{};
  float eye[3] = {3, -4, 2}, target[3] = {0.5f, 1, -1};
  memcpy(cam.eye, eye, 12);
  memcpy(cam.target, target, 12);
  cam.roll = 0.3f;
  float m[16];
  e->cameraMatrix(&cam, m);
  const float view[16] = {0.9169732f,  0.0622942f, 0.3940552f,  0, 0.3022508f, 0.5362149f,
                          -0.7881104f, 0,          -0.2603930f, 0.8417797f, 0.4728662f, 0,
                          -1.0211304f, 0.2744177f, -5.2803397f, 1};
  expectNear(view, m, 16, 2e-6f);
  // The target lies straight ahead at its distance.
  e->transformPoint(target, m);
  expectNear({0, 0, -float(sqrt(2.5 * 2.5 + 5 * 5 + 3 * 3))}, target, 3, 1e-5f);
}

TEST(Camera, LookingStraightDownKeepsTheAxes) {
  // Above the origin, looking down the Z axis: no horizontal direction, so
  // the view is the plain move to the eye. At 123.456 the normalised
  // direction rounds to 0.99999994, which must not make a flat matrix.
  camerat cam{};
  float m[16];
  for (float z : {10.0f, 3.0f, 0.3f, 123.456f}) {
    cam.eye[2] = z;
    e->cameraMatrix(&cam, m);
    expectNear({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -z, 1}, m, 16, 1e-5f);
  }
}

}  // namespace
