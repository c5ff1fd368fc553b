// What the toolbox checks of a tape before it reads or plays it: that the
// file can be read as a tape at all, and that its header's length field
// agrees with the data the file holds.
#pragma once

#include <string>

#include "catalogue/tape_catalog.h"

// One line saying why `path` cannot be read as a tape (the system's reason
// when it cannot be opened; not a regular file; larger than a TAP file's
// length field can say), or "" when it can. Reads nothing but the header's
// first byte, so it costs no time whatever the file.
std::string tape_file_problem(const std::string& path);

// One line when the length field differs from the data the file holds (by
// how much, and which files lie past it) or the file holds no data at all;
// "" when the tape is whole.
std::string tape_length_problem(const TapeCatalog& catalog);

// "1 byte", "2 bytes": a count and its noun, plural when it must be.
std::string counted(uint64_t count, const std::string& noun);
