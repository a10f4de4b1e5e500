// The importer's own small geometry, in double precision: vectors,
// quaternions, 3 x 3 matrices and affine transforms in column-vector terms
// (p' = A·p + t), and the decompositions that bring a source transform into
// the engine's node form parent · T(position) · S(scale) · R(rotation).
#pragma once

namespace q9x {

struct Vec3 {
  double x = 0, y = 0, z = 0;
};

// w, x, y, z; the usual rotation of a unit quaternion (not the engine's
// stored form, which is its conjugate).
struct Quat {
  double w = 1, x = 0, y = 0, z = 0;
};

// m[row][column].
struct Mat3 {
  double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
};

struct Affine {
  Mat3 a;
  Vec3 t;
};

Vec3 importAdd(const Vec3& a, const Vec3& b);
Vec3 importSub(const Vec3& a, const Vec3& b);
Vec3 importScale(const Vec3& a, double s);
double importDot(const Vec3& a, const Vec3& b);
Vec3 importCross(const Vec3& a, const Vec3& b);
double importLength(const Vec3& a);
// The unit vector along a; a itself when it has no length.
Vec3 importNormalized(const Vec3& a);
Vec3 importLerp(const Vec3& a, const Vec3& b, double u);

Mat3 importMul(const Mat3& a, const Mat3& b);
Vec3 importMul(const Mat3& a, const Vec3& v);
Mat3 importTranspose(const Mat3& a);
double importDet(const Mat3& a);
// The inverse; false (and the identity) when a is singular.
bool importInverse(const Mat3& a, Mat3* out);
Mat3 importDiag(const Vec3& s);
bool importNear(const Mat3& a, const Mat3& b, double tolerance);
bool importIsIdentity(const Mat3& a, double tolerance);
// A uniform scale s·I (s may be negative); s in *s.
bool importIsUniform(const Mat3& a, double* s, double tolerance);
// Every row and column holds one ±1 and zeros, and the determinant is +1:
// a rotation that only exchanges and turns axes.
bool importIsAxisTurn(const Mat3& a);

Affine importMul(const Affine& a, const Affine& b);
Vec3 importApply(const Affine& a, const Vec3& p);
Affine importTRS(const Vec3& t, const Quat& r, const Vec3& s);  // T · R · S, scale first

Quat importQuatMul(const Quat& a, const Quat& b);
Quat importConjugate(const Quat& q);
Quat importQuatNormalized(const Quat& q);
double importQuatDot(const Quat& a, const Quat& b);
Mat3 importQuatToMat(const Quat& q);
// The unit quaternion of a rotation matrix (determinant +1).
Quat importMatToQuat(const Mat3& r);
// Spherical interpolation along the shorter arc.
Quat importSlerp(const Quat& a, const Quat& b, double u);
// The angle in radians between the rotations of two unit quaternions.
double importQuatAngle(const Quat& a, const Quat& b);

// The engine's node form of a linear part: a = diag(scale) · rotation, the
// scale applied along the parent's axes after the rotation. False when a
// has no such form (a scale along turned axes, or a shear).
bool importEngineForm(const Mat3& a, Vec3* scale, Mat3* rotation);
// a = rotation · stretch with a proper rotation and a symmetric stretch (the
// polar decomposition); a mirror ends up in the stretch.
void importPolar(const Mat3& a, Mat3* rotation, Mat3* stretch);

}  // namespace q9x
