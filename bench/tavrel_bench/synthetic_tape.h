// The synthetic tape every playback of the bench plays.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Tape {
    std::string path;
    std::vector<uint8_t> bytes;
    uint64_t cycles = 0;  // tape time of all data bytes, without wrapping
    uint32_t cycles_wrapped = 0;  // the same in 32 bits, as the player counts
};

// Pulse bytes around the values a Commodore loader writes, with a long
// count (zero byte and 24-bit length) every few thousand bytes at random
// places, so that some straddle two blocks.
Tape make_tape(const std::string& path, uint32_t data_size);
