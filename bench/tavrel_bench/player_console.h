// Checks on tavrel-play's console output.
#pragma once

#include <cstddef>
#include <string>

#include "tavrel_bench/playback.h"

size_t count_time_lines(const std::string& out);

// The last time line must show the tape's whole time, directly followed by
// the success message with the count of data bytes.
std::string player_output_problem(const Outcome& outcome, const Tape& tape);
