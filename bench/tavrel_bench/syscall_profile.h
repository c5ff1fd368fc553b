// The system calls per request: under strace, call by call, and with perf's
// counters, undisturbed.
#pragma once

#include <string>

#include "tavrel_bench/bench_options.h"
#include "tavrel_bench/synthetic_tape.h"

// strace stops the player at every call, so the device is often ahead of
// it; perf's counters leave the timing alone and give the true mix for a
// device that waits for each answer. The scheduler's counters show where the
// CPU goes beyond the system calls: every context switch and every move to
// another CPU costs the responder kernel time.
void perf_step(const Options& options, const Tape& tape, const std::string& work_dir);

void profile_step(const Options& options, const std::string& work_dir);
