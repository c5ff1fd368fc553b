// tavrel play: what the rounds say about it, its catalog pass alone, and its
// progress lines and status line with the device paced.
#pragma once

#include <string>
#include <vector>

#include "tavrel_bench/bench_options.h"
#include "tavrel_bench/playback.h"

// What the rounds say about `tavrel play` next to tavrel-play.
void toolbox_summary(const std::vector<Responder>& responders, const std::vector<Series>& series);

// The catalog pass on its own: `tavrel info` on the same tape.
void catalog_step(const Options& options, const Tape& tape, double mib);

// One run of tavrel play with the device asking for the tape over
// `seconds`, long enough for its progress lines to follow their own pace
// (flat out, a round is over in well under a second). On a pipe: the
// plain lines, at most one a second. On a pseudo-terminal: how often the
// status line is redrawn, and whether every redraw is exactly as wide as
// the terminal allows.
bool paced_console_step(const Options& options, const Tape& tape, const std::string& work_dir,
                        double seconds, bool terminal);
