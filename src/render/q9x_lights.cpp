// Lights of the Direct3D 8 back end: grey point lights of long range,
// placed at (x, -z, -y) of the scene light's position.
#include <string.h>

#include "core/errors.h"
#include "render/q9x_state.h"

void d3dSetLight(lightt* light, int n) {
  IDirect3DDevice8* D3D_Device = d3d.D3D_Device;
  if (!D3D_Device) return;
  // With -1, the first eight light slots are switched off and then lighting as a whole, leaving
  // the device unlit as d3dInitSystem does.
  if (n == -1) {
    for (DWORD i = 0; i < 8; i++) {
      HRESULT hr = D3D_Device->lpVtbl->LightEnable(D3D_Device, i, 0);
      if (FAILED(hr))
        unexpectedError("Error 0x%x in D3D_Device->lpVtbl->LightEnable(D3D_Device,i,FALSE) (file q9x_lights(%d))\n",
                        hr, __LINE__);
    }
    D3D_Device->lpVtbl->SetRenderState(D3D_Device, D3DRS_LIGHTING, 0);
    return;
  }
  // A null light with any other n leaves lighting and every light as they were.
  if (!light) return;
  D3D_Device->lpVtbl->SetRenderState(D3D_Device, D3DRS_LIGHTING, 1);
  D3DLIGHT8& dxlight = d3d.dxlight;
  // Zeroing first leaves Specular, Direction, Falloff and the other attenuations at 0, so nothing
  // from an earlier light carries over.
  memset(&dxlight, 0, sizeof dxlight);
  dxlight.Type = D3DLIGHT_POINT;
  dxlight.Diffuse = {0.3f, 0.3f, 0.3f, 0};
  dxlight.Ambient = {0.1f, 0.1f, 0.1f, 0};
  dxlight.Range = 15000;
  dxlight.Attenuation0 = 1;
  // For example, a scene position (1, 2, 3) becomes (1, -3, -2).
  dxlight.Position = {light->position[0], -light->position[2], -light->position[1]};
  // A failed enable is only reported; SetLight still runs.
  HRESULT hr = D3D_Device->lpVtbl->LightEnable(D3D_Device, DWORD(n), 1);
  if (FAILED(hr))
    unexpectedError("Error 0x%x in D3D_Device->lpVtbl->LightEnable(D3D_Device,n,TRUE) (file q9x_lights(%d))\n", hr,
                    __LINE__);
  hr = D3D_Device->lpVtbl->SetLight(D3D_Device, DWORD(n), &dxlight);
  if (FAILED(hr))
    unexpectedError("Error 0x%x in D3D_Device->lpVtbl->SetLight(D3D_Device,n,&dxlight) (file q9x_lights(%d))\n", hr,
                    __LINE__);
}
