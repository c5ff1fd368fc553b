// Tape time counted as tavrel-play's time line counts it: every byte after
// the header read the version-1 way whatever the file's version, a count
// cut short by the end of the file adding nothing; summed in 64 bits, as
// the toolbox counts (the classic player's own sum wraps at 32 bits, after
// about 72 minutes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "model/tape_machine.h"

// The classic player's one clock, the C64 PAL's: its time line counts at
// it whatever the tape. The toolbox counts at the tape's machine's clock
// (tape_machine.h).
inline constexpr uint32_t kTapeCyclesPerSecond = kC64PalClock;

struct PlayerTally {
    uint64_t total_cycles = 0;
    uint64_t one_byte_pulses = 0;
    uint64_t long_counts = 0;
};

// Reads file[kTapHeaderBytes, end) where end is at most `size`.
PlayerTally tally_as_player(const uint8_t* file, size_t end);

