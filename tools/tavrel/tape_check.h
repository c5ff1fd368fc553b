// What the toolbox checks of a tape before it reads or plays it: that the
// file can be read as a tape at all, what it is when it is plainly no tape,
// and that its header's length field agrees with the data the file holds.
#pragma once

#include <cstdint>
#include <string>

#include "container/file_kind.h"
#include "catalogue/tape_catalog.h"

// A tape file's outside: what can be told without scanning its pulses.
struct TapeFileLook {
    // One line saying why the file cannot be read as a tape (the system's
    // reason when it cannot be opened; not a regular file; larger than a
    // TAP file's length field can say; a recording, archive, disk image or
    // program), or "" when it can.
    std::string problem;
    FileKind kind = FileKind::kUnknown;
    bool recording = false;   // a cassette recording (WAV, FLAC ...): no TAP header to judge
    bool has_header = false;  // the file holds a whole header
    TapHeaderFields header;
    uint64_t size = 0;
};

// Reads the header and nothing more, so it costs no time whatever the file.
// Opens the file without holding it: a tape `tavrel play` plays is read.
TapeFileLook look_at_tape_file(const std::string& path);

// look_at_tape_file(path).problem.
std::string tape_file_problem(const std::string& path);

// For play: the problem above, or that another player holds the tape.
std::string tape_play_problem(const std::string& path);

// The length field against the data the file holds.
struct LengthCheck {
    // One line when they differ (by how much, and which files lie past the
    // field's end) or the file holds no data at all; "" when the tape is whole.
    std::string problem;
    // The file holds less than one of the player's data blocks past the
    // field's end: cutting it may lose nothing (see tail_loses_nothing).
    bool short_tail = false;
};
LengthCheck tape_length_check(const TapeCatalog& catalog);
// The same from the header and the file's size alone, before any scan:
// nothing is said of files.
LengthCheck tape_length_check(const TapHeaderFields& header, uint64_t file_size);

// The tape read only up to its length field's end (`cut`) holds every block
// the whole file (`whole`) holds, each as whole: the tail the device never
// gets is silence or the end of a trailer.
bool tail_loses_nothing(const TapeCatalog& whole, const TapeCatalog& cut);

// tape_length_check(catalog).problem.
std::string tape_length_problem(const TapeCatalog& catalog);

// "1 byte", "2 bytes": a count and its noun, plural when it must be.
std::string counted(uint64_t count, const std::string& noun);
