// The responders every round runs, the ratios between them, and the heap step:
// one playback under the allocation counter.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tavrel_bench/bench_options.h"
#include "tavrel_bench/playback.h"

// The slot of `tavrel play` in standard_responders.
constexpr size_t kToolboxSlot = 3;

// Each round runs all responders back to back, so a ratio within a round
// sees one load; the medians of those ratios are the figures compared.
struct Ratios {
    double rate = 0;
    double cpu = 0;
    double serving_cpu = 0;
};

// The player, the bare responder (the yardstick: it answers the prompt after
// the same quiet spell as the player), the bare responder answering the
// prompt at once, and `tavrel play` when the toolbox is given.
std::vector<Responder> standard_responders(const Options& options);

Ratios paired_ratios(const Series& measured, const Series& reference);

bool heap_step(const Options& options, const Tape& tape, const std::string& work_dir);
