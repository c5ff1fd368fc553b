// Checks on tavrel play's console output: its progress lines and their pace.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tavrel_bench/playback.h"

// One progress line and when the bench read it.
struct ProgressLine {
    size_t at = 0;
    size_t length = 0;  // terminal: up to the next carriage return
    double time = 0;
};

// On a pipe the plain lines ("  7%  0:41 / 24:03 ..."); on a terminal every
// redraw: a carriage return and the line (a line end there reads "\r\n",
// the terminal's own output processing).
std::vector<ProgressLine> progress_lines(const Outcome& outcome, bool terminal);

// The gaps between the progress lines shown while serving. The last line
// is left out: it is the closing one, drawn as the playback ends, whenever
// the count changed since the line before.
std::vector<double> progress_gaps(const std::vector<ProgressLine>& lines);

// The playback must end with the device's success notice and the count of
// data bytes, as the classic player says it.
std::string status_output_problem(const Outcome& outcome, const Tape& tape);
