// Where the quelm commands get what they hand to the engine's services: a
// plain file on disk served as a member, or the pack of an archive or of a
// program carrying one.
#pragma once
#include "core/interfaces.h"
#include "pack/pack.h"

#include <stdint.h>

#include <string>

// A file table that serves the file at `path` as the member `name` (and no
// other), read into the destination (temparea for loadFileToTemp) as the pack
// service unpacks a member. A file larger than a member may be (TEMP_SIZE)
// is not found, like an empty or unreadable one: size 0. Both strings must
// stay valid while the table is in use.
const file_Interface* diskMemberFiles(const char* name, const char* path);

// A file table for a file and what it names: the member `name` is the file
// at `path` (when that file exists); any other member is the file of that
// name in `folder` (found in another letter case too), or, when `pack` is
// given (a started file service), the pack's member of that name. With a
// pack, `name` also comes from the pack when `path` does not exist. The
// strings must stay valid while the table is in use.
const file_Interface* folderMemberFiles(const char* name, const char* path, const char* folder,
                                        const file_Interface* pack);

// Chooses `path` as the pack source: a RAR archive when it begins with the
// RAR marker, else a program with a data pack appended. *archive tells which
// (false when the file cannot be opened: PACK_CANNOT_OPEN).
packStatust useArchiveOrProgram(const char* path, bool* archive);

// ---- The same words for every command that reads a pack ----------------------------
// What is wrong with `path` as a pack source, in the user's words: "is not a
// RAR archive and carries no data pack (a program gets one with quelm pack
// append)", "carries a data pack that was changed after it was appended (its
// check sum does not match)", ...
std::string packProblemText(const char* path, packStatust status);

// Chooses `path` (a RAR archive or a program with its pack) as the pack
// source, after checking it is a readable file. False after a message.
bool memberUsePack(const char* command, const char* path);

// Why the pack's walk ended early, or null when it reached the end.
const char* memberWalkEndText(int walkEnd);

// Finds the member the demo would load for `name` ("intro.dzn" as
// data\intro.dzn, or a full stored name) and unpacks it into temparea as the
// demo's file service does (interfaces.mem and interfaces.file started on
// the pack). Checks its size against the 16 MiB scratch block and its CRC.
// False after a message naming the true cause: no such member (and where
// the archive's walk ended, when it ended early), a member over 16 MiB, one
// that cannot be unpacked, one whose CRC does not match (unless
// `ignoreCrc`: then a warning). *stored receives the stored name.
bool memberLoad(const char* command, const char* pack, const char* name, bool ignoreCrc, uint32_t* size,
                std::string* stored = nullptr);
