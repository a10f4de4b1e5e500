// Makes Ogg Vorbis files for the tests (ogg_encode.h), and gives the
// soundtrack services what they need to load them: the static heap and the
// pack's file service serving named members from memory (served_members.h).
#pragma once
#include <stdint.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/interfaces.h"
#include "ogg_encode.h"
#include "served_members.h"

// Sets interfaces.mem (a fresh static heap of the given size, with temparea),
// interfaces.file (the pack service on the members of served_members.h, none
// yet) and interfaces.vorbis.
void useMemberPack(int heapBytes = 8 << 20);

// Decodes as the audio callback does: decode, then feed; once the data is
// used up, decode until nothing more comes. Returns every sample.
std::vector<short> decodeAll(vorbis_streamt* stream, int* largestDecode = nullptr);

// Reference decoding with libvorbisfile: float samples, interleaved.
std::vector<float> referenceFloats(const bytest& ogg, int* channels);

// A path in the test program's own scratch folder.
std::string tempPath(const std::string& name);
