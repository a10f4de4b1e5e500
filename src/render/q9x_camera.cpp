// The Direct3D 8 back end's camera: view and projection built here, as row
// vectors times matrices (translation in elements 12 to 14).
#include <math.h>
#include <string.h>

#include "render/q9x_state.h"

namespace {

// a * b: a applies first.
D3DMATRIX d3dMultiply(const D3DMATRIX& a, const D3DMATRIX& b) {
  D3DMATRIX r;
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) {
      float s = 0;
      for (int k = 0; k < 4; k++) s += a.m[4 * i + k] * b.m[4 * k + j];
      r.m[4 * i + j] = s;
    }
  return r;
}

D3DMATRIX d3dIdentity() {
  D3DMATRIX m;
  memset(&m, 0, sizeof m);
  m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1;
  return m;
}

}  // namespace

// View: translation by -eye, then the rotation that turns the direction
// from the target to the eye into +z with the world's z axis up, then the
// roll. A camera looking straight up or down keeps no rotation but the roll.
// Projection: right-handed perspective, depth 0 at the near plane and 1 at
// the far one, with the aspect of the client area.
void d3dSetCamera(camerat* camera) {
  IDirect3DDevice8* D3D_Device = d3d.D3D_Device;
  if (!camera || !D3D_Device) return;
  float v[3] = {camera->eye[0] - camera->target[0], camera->eye[1] - camera->target[1],
                camera->eye[2] - camera->target[2]};
  const float length = sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  D3DMATRIX A = d3dIdentity();
  // An eye on its target looks nowhere: it keeps no rotation either.
  if (length > 0) {
    for (float& c : v) c /= length;
    const float cz = 1 - v[2] * v[2];
    const float c = sqrtf(cz > 0 ? cz : 0);
    if (c != 0) {
      const float rows[3][3] = {
          {-v[1] / c, -v[0] * v[2] / c, v[0]}, {v[0] / c, -v[1] * v[2] / c, v[1]}, {0, c, v[2]}};
      for (int r = 0; r < 3; r++)
        for (int k = 0; k < 3; k++) A.m[4 * r + k] = rows[r][k];
    }
  }
  D3DMATRIX B = d3dIdentity();
  const float roll = -camera->roll;
  B.m[0] = cosf(roll);
  B.m[1] = sinf(roll);
  B.m[4] = -sinf(roll);
  B.m[5] = cosf(roll);
  D3DMATRIX T = d3dIdentity();
  T.m[12] = -camera->eye[0];
  T.m[13] = -camera->eye[1];
  T.m[14] = -camera->eye[2];
  d3d.view = d3dMultiply(d3dMultiply(T, A), B);
  D3D_Device->lpVtbl->SetTransform(D3D_Device, D3DTS_VIEW, &d3d.view);

  const double degrees = double(camera->fov) * 137.0 / 3.14152692;
  const double f = degrees * M_PI / 180.0;
  const double cot = 1.0 / tan(f / 2);
  const double aspect = d3d.clientHeight > 0 ? double(d3d.clientWidth) / double(d3d.clientHeight) : 1.0;
  const double zn = 0.1, zf = 10000.0;
  D3DMATRIX& P = d3d.projection;
  memset(&P, 0, sizeof P);
  P.m[0] = float(cot / aspect);
  P.m[5] = float(cot);
  P.m[10] = float(zf / (zn - zf));
  P.m[11] = -1;
  P.m[14] = float(zn * (zf / (zn - zf)));
  P.m[15] = 0;
  D3D_Device->lpVtbl->SetTransform(D3D_Device, D3DTS_PROJECTION, &P);
}

void d3dGetModelview(float* matrix) {
  if (matrix) memcpy(matrix, d3d.view.m, sizeof d3d.view.m);
}
