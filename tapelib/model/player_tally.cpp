#include "model/player_tally.h"

#include "container/tap_file.h"

PlayerTally tally_as_player(const uint8_t* file, size_t end) {
    PlayerTally tally;
    size_t i = kTapHeaderBytes;
    while (i < end) {
        const uint8_t b = file[i];
        if (b != 0) {
            tally.total_cycles += 8u * uint64_t{b};
            ++tally.one_byte_pulses;
            ++i;
            continue;
        }
        if (end - i < 4) break;
        tally.total_cycles += static_cast<uint64_t>(file[i + 1]) |
                              static_cast<uint32_t>(file[i + 2]) << 8 |
                              static_cast<uint32_t>(file[i + 3]) << 16;
        ++tally.long_counts;
        i += 4;
    }
    return tally;
}
