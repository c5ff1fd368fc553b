// What the report page draws of a tape's pulses, read in one more pass
// over the file: their widths by the family whose block they lie in, and
// the silences.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "catalogue/tape_catalog.h"

// Stretches of tape time, in cycles.
struct TapeSpan {
    uint64_t start_cycles = 0;
    uint64_t end_cycles = 0;
};

// A silence: a pulse at least this long (a tenth of a second at any of the
// clocks), or several such in a row.
inline constexpr uint64_t kSilenceCycles = 100000;

struct TapePulses {
    // Pulses by width in TAP units (0: longer than one byte can say), by the
    // family of the block they lie in; pulses outside every block under
    // kNoFamily.
    static constexpr int kNoFamily = -1;
    std::map<int, std::array<uint64_t, 256>> widths;
    std::vector<TapeSpan> silences;
};

// Reads `path` again, a chunk at a time; empty when it cannot be read.
TapePulses read_tape_pulses(const std::string& path, const TapeCatalog& catalog);
