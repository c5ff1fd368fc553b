/*
 * Totals a TAP file's tape time the way a player reads it, from the byte after the header up to
 * `end`, and prints a cycle count as minutes and seconds.
 */
#include "player_tally.h"

#include <cstdio>

#include "tap_file.h"

PlayerTally tally_as_player(const uint8_t* file, size_t end) {
    PlayerTally tally;
    size_t i = kTapHeaderBytes;
    while (i < end) {
        const uint8_t b = file[i];
        if (b != 0) {
            // A nonzero byte is one pulse of eight cycles per unit, so $30 adds 384 cycles.
            tally.total_cycles += 8u * uint64_t{b};
            ++tally.one_byte_pulses;
            ++i;
            continue;
        }
        // A zero byte needs three count bytes after it. A truncated one ends the tally and is not
        // counted.
        if (end - i < 4) break;
        tally.total_cycles += static_cast<uint64_t>(file[i + 1]) |
                              static_cast<uint32_t>(file[i + 2]) << 8 |
                              static_cast<uint32_t>(file[i + 3]) << 16;
        ++tally.long_counts;
        i += 4;
    }
    return tally;
}

std::string format_tape_time(uint64_t total_cycles) {
    // Seconds round down, and minutes never wrap into hours: 3725 seconds prints as 62:05.
    const uint64_t seconds = total_cycles / kTapeCyclesPerSecond;
    char text[48];
    snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(seconds / 60),
             static_cast<unsigned long long>(seconds % 60));
    return text;
}
