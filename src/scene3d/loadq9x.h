// The relocation pass of the scene loader, on its own so that tools and the
// fuzz target can run it on a copy without ending the process.
#pragma once
#include <stddef.h>
#include <stdint.h>

// raw holds a whole Q9X member of size bytes (its "Q9X!" magic already
// checked) inside the system region. Turns every listed offset and every
// entry of the four object lists into a system address, after checking that
// the relocation table, its entries, the lists and their counts lie inside
// the member, that each pointer field is 4-byte aligned and relocated once,
// and that what it points to starts inside the data area. Returns true on
// success; otherwise false with the damage described in problem (cap bytes),
// and the copy is left half converted.
bool relocateScene(uint8_t* raw, uint32_t size, char* problem, size_t cap);

// Largest number of lights a scene may hold: light n becomes renderer light n.
enum { MAX_SCENE_LIGHTS = 8 };
