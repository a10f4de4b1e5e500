// The tunnel's volume texture, made procedurally (tunnel_volume.cpp).
#pragma once
#include <stddef.h>
#include <stdint.h>

enum { TUNNEL_SIDE = 128, TUNNEL_DEPTH = 64 };

// Fills one depth slice z (0 .. depth - 1) of a side x side x depth volume:
// side x side pixels of R, G, B, A bytes, row after row.
void demoTunnelVolumeSlice(int side, int depth, int z, uint8_t* out);
