// What `tavrel check` concludes of a tape: one verdict a person can act
// on, and every reason behind it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "catalogue/tape_catalog.h"

// Ordered from best to worst: a tape's verdict is its worst finding.
enum class Verdict : uint8_t {
    kGood,
    kUnreadStretches,  // half a second or more of pulses no reader understood
    kOddHeader,   // the header says something a player cannot trust
    kDamaged,     // a block fails its check in every copy, or cannot be read to its end
    kCutShort,    // the data ends inside a block, or the length field disagrees with the file
    kNotATape,    // unreadable, empty, a folder, another kind of file
};

// "good", "unread stretches", "odd header", "damaged", "cut short", "not a tape"
const char* verdict_name(Verdict verdict);

// The exit status of a check whose worst tape has this verdict: 0 for
// good, then 2 (unread stretches), 3 (odd header), 4 (damaged), 5 (cut
// short), 6 (not a tape); 1 stays the toolbox's for a command that could
// not run.
int verdict_exit_status(Verdict verdict);

struct Finding {
    Verdict verdict;
    // kGood: a note that leaves the tape good (a copy that fails where
    // another fits).
    std::string reason;  // one line, e.g. "file 2 (LEVEL 1): data block at 0x1f2c (0:12.3) fails its check"
    size_t offset = 0;   // where on the tape, for the report's picture (0: the tape as a whole)
};

struct TapeVerdict {
    Verdict verdict = Verdict::kGood;
    std::vector<Finding> findings;  // tape order within each kind
    void add(Verdict kind, std::string reason, size_t offset = 0);
};

// A tape that was not read: the reason it could not be.
TapeVerdict not_a_tape(const std::string& reason);

// Everything the catalogue of a TAP file shows: the header, the length
// field, every block's check and the blocks the readers gave up on.
TapeVerdict verdict_of(const TapeCatalog& catalog);
