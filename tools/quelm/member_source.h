// Where the quelm commands get what they hand to the engine's services: a
// plain file on disk served as a member, or the pack of an archive or of a
// program carrying one.
#pragma once
#include "core/interfaces.h"
#include "pack/pack.h"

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
