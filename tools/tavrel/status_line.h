// What `tavrel play` shows while it plays: on a terminal one line redrawn
// in place, elsewhere plain lines.
#pragma once

#include <cstdint>
#include <string>

#include "model/tape_machine.h"

struct StatusSnapshot {
    uint64_t position_cycles = 0;  // tape time reached, from the tape's start
    uint64_t total_cycles = 0;     // the whole tape's time
    uint32_t clock_hz = kC64PalClock;  // the tape's machine's: the times count at it
    std::string file;              // the file now playing, as a person calls it
    double bytes_per_second = -1;  // of TAP data sent; negative: not known yet
    // Seconds the device has not asked for data; negative: it is asking.
    double waiting_seconds = -1;
};

// Whole percent of the tape's time reached, 0 to 100.
unsigned percent_reached(const StatusSnapshot& status);

// The terminal line, exactly `columns` - 1 characters (the last column is
// left free so that no terminal wraps): bar, percentage, time / total, file
// and rate, or in the rate's place how long the device has been waiting.
// When the width is short the rate goes first, then the bar shrinks, then
// the file's name is cut.
std::string terminal_status_line(const StatusSnapshot& status, int columns);

// The plain line, for a pipe or a file: no bar and no control codes.
std::string plain_status_line(const StatusSnapshot& status);
