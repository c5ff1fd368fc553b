// The alternating rounds: every responder plays the same tape in turn,
// round after round, and the table of what they measured.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tavrel_bench/bench_options.h"
#include "tavrel_bench/playback.h"
#include "tavrel_bench/synthetic_tape.h"

// Slot 0 is the player, slot 1 the bare responder, slot 2 the bare
// responder answering at once, slot 3 `tavrel play` if given, then any
// variants of the player (other builds, to compare designs under the
// same load).
std::vector<Responder> round_responders(const Options& options);

// Fills one Series per responder; false (said why) when a playback failed
// or its console output was wrong.
bool run_rounds(const Options& options, const Tape& tape, const std::string& work_dir,
                const std::vector<Responder>& responders, double mib, std::vector<Series>* series);

// The table of the rounds, the ratios to the bare responder and the goals.
void print_rounds(const Options& options, const Tape& tape, const std::vector<Responder>& responders,
                  const std::vector<Series>& series, double mib, const std::string& load_before);
