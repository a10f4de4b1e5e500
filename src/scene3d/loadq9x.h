// The relocation pass of the scene loader, on its own so that tools and the
// fuzz target can run it on a copy without ending the process; and the
// record of where a loaded scene lies, which preparation and drawing bound
// every array and record of the scene by.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct scenet;

// raw holds a whole Q9X member of size bytes (its "Q9X!" magic already
// checked) inside the system region. Turns every listed offset and every
// entry of the four object lists into a system address, after checking that
// the relocation table, its entries, the lists and their counts lie inside
// the member, that each pointer field is 4-byte aligned and relocated once,
// and that what it points to starts inside the data area. Returns true on
// success; otherwise false with the damage described in problem (cap bytes),
// and the copy is left half converted.
//
// On success the scene's memory is recorded: the scene record's `memory`
// field holds the data base's system address, and the member's 8-byte header
// keeps "Q9X!" followed by the data area's length (the relocation table's
// offset is not needed once the pass is done).
bool relocateScene(uint8_t* raw, uint32_t size, char* problem, size_t cap);

// Largest number of lights a scene may hold: light n becomes renderer light n.
enum { MAX_SCENE_LIGHTS = 8 };

// The memory of a loaded scene: its data area [base, base + bytes), whose
// system addresses run from baseAddr. prepared is set once prepareScene has
// checked the scene (and cleared what could lead outside it).
struct sceneMemoryt {
  uint8_t* base;
  uint32_t baseAddr;
  uint32_t bytes;
  bool prepared;
};

// Where the scene a record (the loaded one or a copy of it) belongs to lies.
// False for a record that no loadScene made.
bool sceneMemory(const scenet* scene, sceneMemoryt* out);
// Marks the scene the record belongs to as prepared.
void sceneSetPrepared(const scenet* scene);
