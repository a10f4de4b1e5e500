// The importer's geometry in double precision (see import_math.h).
#include "import_math.h"

#include <math.h>

namespace q9x {

Vec3 importAdd(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 importSub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 importScale(const Vec3& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double importDot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 importCross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double importLength(const Vec3& a) { return sqrt(importDot(a, a)); }
Vec3 importNormalized(const Vec3& a) {
  double l = importLength(a);
  return l > 0 ? importScale(a, 1 / l) : a;
}
Vec3 importLerp(const Vec3& a, const Vec3& b, double u) { return importAdd(a, importScale(importSub(b, a), u)); }

// Row r of a matrix as a vector; importSetRow below is its inverse, and both let the rotation code
// work on rows as vectors.
static Vec3 importRow(const Mat3& a, int r) { return {a.m[r][0], a.m[r][1], a.m[r][2]}; }
static void importSetRow(Mat3* a, int r, const Vec3& v) {
  a->m[r][0] = v.x;
  a->m[r][1] = v.y;
  a->m[r][2] = v.z;
}

// Row-by-column product, so importMul(a, b) applied to a vector gives a(b v): b acts first.
Mat3 importMul(const Mat3& a, const Mat3& b) {
  Mat3 c;
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) c.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
  return c;
}

Vec3 importMul(const Mat3& a, const Vec3& v) {
  return {a.m[0][0] * v.x + a.m[0][1] * v.y + a.m[0][2] * v.z, a.m[1][0] * v.x + a.m[1][1] * v.y + a.m[1][2] * v.z,
          a.m[2][0] * v.x + a.m[2][1] * v.y + a.m[2][2] * v.z};
}

Mat3 importTranspose(const Mat3& a) {
  Mat3 t;
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) t.m[i][j] = a.m[j][i];
  return t;
}

// The determinant as the triple product of the rows; importIsAxisTurn and importEngineForm use its
// sign to tell a turn from a mirror.
double importDet(const Mat3& a) { return importDot(importRow(a, 0), importCross(importRow(a, 1), importRow(a, 2))); }

bool importInverse(const Mat3& a, Mat3* out) {
  double d = importDet(a);
  *out = Mat3{};
  // A zero or non-finite determinant leaves *out as Mat3{} and reports failure, so callers must
  // check the result before using *out.
  if (d == 0 || !isfinite(d)) return false;
  // The adjugate's columns are cross products of the rows.
  Vec3 c0 = importCross(importRow(a, 1), importRow(a, 2));
  Vec3 c1 = importCross(importRow(a, 2), importRow(a, 0));
  Vec3 c2 = importCross(importRow(a, 0), importRow(a, 1));
  const Vec3 cols[3] = {c0, c1, c2};
  // Row i of the input dotted with column j of the adjugate gives d when i equals j and 0
  // otherwise, so dividing by d gives the inverse; e.g. diag(2, 1, 1) has d = 2 and gives m[0][0]
  // = 1/2.
  for (int j = 0; j < 3; j++) {
    out->m[0][j] = cols[j].x / d;
    out->m[1][j] = cols[j].y / d;
    out->m[2][j] = cols[j].z / d;
  }
  return true;
}

Mat3 importDiag(const Vec3& s) {
  Mat3 d;
  d.m[0][0] = s.x;
  d.m[1][1] = s.y;
  d.m[2][2] = s.z;
  return d;
}

// Written as !(difference <= tolerance) so that a NaN entry counts as not near.
bool importNear(const Mat3& a, const Mat3& b, double tolerance) {
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++)
      if (!(fabs(a.m[i][j] - b.m[i][j]) <= tolerance)) return false;
  return true;
}

bool importIsIdentity(const Mat3& a, double tolerance) { return importNear(a, Mat3{}, tolerance); }

// The allowed difference grows with the scale: for k = 2 and tolerance 1e-6, entries may be off by
// up to 3e-6.
bool importIsUniform(const Mat3& a, double* s, double tolerance) {
  double k = (a.m[0][0] + a.m[1][1] + a.m[2][2]) / 3;
  Mat3 u = importDiag({k, k, k});
  if (!importNear(a, u, tolerance * (1 + fabs(k)))) return false;
  *s = k;
  return true;
}

// Each row must hold exactly one entry of size 1 and zeros elsewhere, within 1e-6.
bool importIsAxisTurn(const Mat3& a) {
  for (int i = 0; i < 3; i++) {
    int ones = 0;
    for (int j = 0; j < 3; j++) {
      double v = fabs(a.m[i][j]);
      if (fabs(v - 1) < 1e-6)
        ones++;
      else if (v > 1e-6)
        return false;
    }
    if (ones != 1) return false;
  }
  // A signed permutation has determinant +1 or -1; the 0.5 threshold keeps turns and rejects
  // mirrors.
  return importDet(a) > 0.5;  // rows of one ±1 each: a permutation with signs
}

// The composite applies b first and then a, so its translation is a's matrix applied to b's
// translation, plus a's own.
Affine importMul(const Affine& a, const Affine& b) {
  return {importMul(a.a, b.a), importAdd(importMul(a.a, b.t), a.t)};
}

Vec3 importApply(const Affine& a, const Vec3& p) { return importAdd(importMul(a.a, p), a.t); }

// Scales first, then rotates, then translates.
Affine importTRS(const Vec3& t, const Quat& r, const Vec3& s) {
  return {importMul(importQuatToMat(r), importDiag(s)), t};
}

Quat importQuatMul(const Quat& a, const Quat& b) {
  return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
          a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}

Quat importConjugate(const Quat& q) { return {q.w, -q.x, -q.y, -q.z}; }

double importQuatDot(const Quat& a, const Quat& b) { return a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z; }

// A zero, NaN or infinite length gives Quat{} instead of dividing.
Quat importQuatNormalized(const Quat& q) {
  double l = sqrt(importQuatDot(q, q));
  if (!(l > 0) || !isfinite(l)) return Quat{};
  return {q.w / l, q.x / l, q.y / l, q.z / l};
}

// The rotation matrix of a unit quaternion; a quaternion that is not unit length also scales.
Mat3 importQuatToMat(const Quat& q) {
  const double w = q.w, x = q.x, y = q.y, z = q.z;
  Mat3 r;
  r.m[0][0] = 1 - 2 * (y * y + z * z);
  r.m[0][1] = 2 * (x * y - w * z);
  r.m[0][2] = 2 * (x * z + w * y);
  r.m[1][0] = 2 * (x * y + w * z);
  r.m[1][1] = 1 - 2 * (x * x + z * z);
  r.m[1][2] = 2 * (y * z - w * x);
  r.m[2][0] = 2 * (x * z - w * y);
  r.m[2][1] = 2 * (y * z + w * x);
  r.m[2][2] = 1 - 2 * (x * x + y * y);
  return r;
}

Quat importMatToQuat(const Mat3& r) {
  const double (*m)[3] = r.m;
  const double trace = m[0][0] + m[1][1] + m[2][2];
  Quat q;
  // Each branch divides by the largest of the four possible values of s, so s stays far from zero;
  // e.g. the identity has trace 3, so s = 4 and q = (1, 0, 0, 0).
  if (trace > 0) {
    double s = 2 * sqrt(1 + trace);
    q = {s / 4, (m[2][1] - m[1][2]) / s, (m[0][2] - m[2][0]) / s, (m[1][0] - m[0][1]) / s};
  } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
    double s = 2 * sqrt(1 + m[0][0] - m[1][1] - m[2][2]);
    q = {(m[2][1] - m[1][2]) / s, s / 4, (m[0][1] + m[1][0]) / s, (m[0][2] + m[2][0]) / s};
  } else if (m[1][1] > m[2][2]) {
    double s = 2 * sqrt(1 + m[1][1] - m[0][0] - m[2][2]);
    q = {(m[0][2] - m[2][0]) / s, (m[0][1] + m[1][0]) / s, s / 4, (m[1][2] + m[2][1]) / s};
  } else {
    double s = 2 * sqrt(1 + m[2][2] - m[0][0] - m[1][1]);
    q = {(m[1][0] - m[0][1]) / s, (m[0][2] + m[2][0]) / s, (m[1][2] + m[2][1]) / s, s / 4};
  }
  q = importQuatNormalized(q);
  if (q.w < 0) q = {-q.w, -q.x, -q.y, -q.z};  // the same rotation, written with w >= 0
  return q;
}

Quat importSlerp(const Quat& a, const Quat& b0, double u) {
  Quat b = b0;
  double c = importQuatDot(a, b);
  // q and -q are the same rotation; negating b when the dot is negative makes the path the shorter
  // arc.
  if (c < 0) {
    b = {-b.w, -b.x, -b.y, -b.z};
    c = -c;
  }
  double k0 = 1 - u, k1 = u;
  // When the quaternions are nearly equal, sin(theta) nears zero, so the plain linear weights are
  // used and the final normalisation corrects them.
  if (c < 1 - 1e-9) {
    double theta = acos(c > 1 ? 1 : c), s = sin(theta);
    k0 = sin((1 - u) * theta) / s;
    k1 = sin(u * theta) / s;
  }
  return importQuatNormalized({k0 * a.w + k1 * b.w, k0 * a.x + k1 * b.x, k0 * a.y + k1 * b.y, k0 * a.z + k1 * b.z});
}

// The absolute dot makes q and -q count as the same; e.g. no turn against a quarter turn about z
// gives a dot of 0.7071 and an angle of 2 acos(0.7071) = pi/2.
double importQuatAngle(const Quat& a, const Quat& b) {
  double c = fabs(importQuatDot(importQuatNormalized(a), importQuatNormalized(b)));
  return 2 * acos(c > 1 ? 1 : c);
}

// Rows of a proper rotation from rows that may be missing (zero): the
// missing ones are completed from the others.
static void importCompleteRows(Vec3 rows[3], const bool present[3]) {
  int have = present[0] + present[1] + present[2];
  if (have == 3) return;
  // With no row given, the result is the identity rotation.
  if (have == 0) {
    rows[0] = {1, 0, 0};
    rows[1] = {0, 1, 0};
    rows[2] = {0, 0, 1};
    return;
  }
  if (have == 1) {
    int i = present[0] ? 0 : present[1] ? 1 : 2;
    const Vec3& r = rows[i];
    // Any unit vector not along r, made perpendicular to it.
    Vec3 other = fabs(r.x) < 0.6 ? Vec3{1, 0, 0} : fabs(r.y) < 0.6 ? Vec3{0, 1, 0} : Vec3{0, 0, 1};
    Vec3 p = importNormalized(importCross(r, other));
    // Rows r, p and r x p in cyclic order from i have determinant +1, so the result is a proper
    // rotation.
    rows[(i + 1) % 3] = p;
    rows[(i + 2) % 3] = importCross(r, p);
    return;
  }
  int i = !present[0] ? 0 : !present[1] ? 1 : 2;
  // The cross product of the next two rows in cyclic order fills the gap with positive
  // orientation.
  rows[i] = importNormalized(importCross(rows[(i + 1) % 3], rows[(i + 2) % 3]));
}

// Splits a into diag(scale) times rotation, scaling each row; e.g. rows (0,2,0), (-3,0,0), (0,0,1)
// give scale (2,3,1) with rows (0,1,0), (-1,0,0), (0,0,1). Fails when the rows are not mutually
// perpendicular.
bool importEngineForm(const Mat3& a, Vec3* scale, Mat3* rotation) {
  Vec3 rows[3];
  double s[3];
  double big = 0;
  for (int r = 0; r < 3; r++) {
    rows[r] = importRow(a, r);
    s[r] = importLength(rows[r]);
    if (s[r] > big) big = s[r];
  }
  if (!isfinite(big)) return false;
  bool present[3];
  for (int r = 0; r < 3; r++) {
    // A row under 1e-9 of the longest is a collapsed axis: its scale becomes 0 and
    // importCompleteRows gives it a direction.
    present[r] = s[r] > big * 1e-9 && s[r] > 0;
    if (present[r]) rows[r] = importScale(rows[r], 1 / s[r]);
    else s[r] = 0;
  }
  importCompleteRows(rows, present);
  Mat3 rot;
  for (int r = 0; r < 3; r++) importSetRow(&rot, r, rows[r]);
  if (importDet(rot) < 0) {
    // A mirror: one scale turns negative, the one whose row leaves the
    // rotation closest to no turn at all.
    int flip = 0;
    // E.g. diag(-1, 1, 1) has its smallest diagonal at row 0, so it becomes scale (-1, 1, 1) with
    // no turn.
    for (int r = 1; r < 3; r++)
      if (rot.m[r][r] < rot.m[flip][flip]) flip = r;
    s[flip] = -s[flip];
    importSetRow(&rot, flip, importScale(rows[flip], -1));
  }
  // Sheared input leaves the normalised rows non-perpendicular, and this check rejects it.
  if (!importIsIdentity(importMul(rot, importTranspose(rot)), 1e-6)) return false;
  Vec3 sv = {s[0], s[1], s[2]};
  // The rebuilt matrix must match a to within a tolerance scaled by the longest row.
  if (!importNear(importMul(importDiag(sv), rot), a, 1e-6 * (big > 1 ? big : 1))) return false;
  *scale = sv;
  *rotation = rot;
  return true;
}

// Splits a into rotation times a symmetric stretch, a = rotation * stretch; the rotation always
// has a positive determinant.
void importPolar(const Mat3& a, Mat3* rotation, Mat3* stretch) {
  double big = 0;
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) big = fmax(big, fabs(a.m[i][j]));
  Mat3 u = a;
  const double det = importDet(a);
  // The singular test is relative to big cubed, so it does not depend on the matrix's overall
  // size.
  if (big > 0 && fabs(det) > 1e-12 * big * big * big) {
    // Newton's iteration towards the orthogonal factor.
    for (int k = 0; k < 100; k++) {
      Mat3 inv;
      if (!importInverse(u, &inv)) break;
      Mat3 it = importTranspose(inv), next;
      for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) next.m[i][j] = 0.5 * (u.m[i][j] + it.m[i][j]);
      // Newton's iteration stops once a step moves no entry by more than 1e-15, or after 100
      // steps.
      bool done = importNear(next, u, 1e-15);
      u = next;
      if (done) break;
    }
  } else {
    // Singular: the turn of the columns that are there.
    Vec3 cols[3];
    bool present[3];
    Mat3 t = importTranspose(a);
    for (int c = 0; c < 3; c++) {
      cols[c] = importRow(t, c);
      for (int p = 0; p < c; p++)  // Gram-Schmidt against the earlier ones
        if (present[p]) cols[c] = importSub(cols[c], importScale(cols[p], importDot(cols[c], cols[p])));
      double l = importLength(cols[c]);
      // Columns that are dependent on earlier ones, or near zero, are treated as missing and
      // completed afterwards.
      present[c] = l > big * 1e-9 && l > 0;
      if (present[c]) cols[c] = importScale(cols[c], 1 / l);
    }
    importCompleteRows(cols, present);
    Mat3 ct;
    for (int c = 0; c < 3; c++) importSetRow(&ct, c, cols[c]);
    u = importTranspose(ct);
  }
  // Negating a 3 x 3 matrix flips the sign of its determinant; the stretch then takes on the
  // negative sign.
  if (importDet(u) < 0)
    for (int i = 0; i < 3; i++)
      for (int j = 0; j < 3; j++) u.m[i][j] = -u.m[i][j];
  *rotation = u;
  // With u orthogonal, u times the transpose of u times a is a again; averaging the off-diagonal
  // pairs only removes rounding asymmetry.
  Mat3 p = importMul(importTranspose(u), a);
  for (int i = 0; i < 3; i++)
    for (int j = i + 1; j < 3; j++) p.m[i][j] = p.m[j][i] = 0.5 * (p.m[i][j] + p.m[j][i]);
  *stretch = p;
}

}  // namespace q9x
