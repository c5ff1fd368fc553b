/*
 * Runs the measured rounds and prints their table. round_responders appends the user's variants
 * after the standard responders. run_rounds plays each responder once per round into the Series at
 * the same index and checks its console by kind. print_rounds reduces the series to medians, bests
 * and ratios against the bare responder in slot 1. The series vector must already hold one Series
 * per responder, and slots 0, 1 and 2 are read by position.
 */
#include "tavrel_bench/rounds.h"

#include <algorithm>
#include <cstdio>

#include "tavrel_bench/heap_step.h"
#include "tavrel_bench/player_console.h"
#include "tavrel_bench/statistics.h"
#include "tavrel_bench/status_console.h"

std::vector<Responder> round_responders(const Options& options) {
    std::vector<Responder> responders = standard_responders(options);
    // Variants go after the standard slots, so the fixed indexes stay valid; plain variants are
    // checked like tavrel-play, and toolbox variants like tavrel play.
    for (const auto& [name, path] : options.variants) {
        responders.push_back({name, {}, path, "", "", {}, Console::kTimeLines});
    }
    for (const auto& [name, path] : options.toolbox_variants) {
        responders.push_back({name, {}, path, "", "", {"play", "--port"}, Console::kStatus});
    }
    return responders;
}

bool run_rounds(const Options& options, const Tape& tape, const std::string& work_dir,
                const std::vector<Responder>& responders, double mib, std::vector<Series>* series) {
    const size_t count = responders.size();
    bool all_ok = true;
    for (int round = 0; round < options.rounds && all_ok; ++round) {
        for (size_t turn = 0; turn < count && all_ok; ++turn) {
            // Rotate who goes first, so none always meets the same load.
            const size_t which = (static_cast<size_t>(round) + turn) % count;
            const Outcome o = play(responders[which], tape, work_dir);
            Series& line = (*series)[which];
            if (!o.ok) {
                printf("%s: playback failed: %s\n", responders[which].name.c_str(), o.error.c_str());
                // The break leaves this round and the cleared all_ok stops the rounds loop, so one
                // failure ends the whole run.
                all_ok = false;
                break;
            }
            // The rate covers only the serving span. CPU is divided by the tape size in MiB, so
            // 0.05 CPU seconds on a 2 MiB tape records 0.025.
            line.rate.push_back(static_cast<double>(o.requests) / o.seconds);
            line.cpu.push_back(o.cpu_seconds / mib);
            line.serving_cpu.push_back(o.serving_cpu_seconds / mib);
            // The memory figures keep the largest value seen over all rounds.
            line.peak_rss_kib = std::max(line.peak_rss_kib, o.peak_rss_kib);
            line.max_rss_kib = std::max(line.max_rss_kib, o.max_rss_kib);
            line.startup.push_back(o.startup_seconds);
            std::string problem;
            switch (responders[which].console) {
                case Console::kNone:
                    // This continue moves on to the next turn and skips the output check below.
                    continue;
                case Console::kTimeLines:
                    // Overwritten each round, so the count kept is the last round's.
                    line.time_lines = count_time_lines(o.out);
                    problem = player_output_problem(o, tape);
                    break;
                case Console::kStatus: {
                    // Gaps, line counts and serving seconds accumulate over all rounds.
                    const std::vector<ProgressLine> lines = progress_lines(o, false);
                    const std::vector<double> gaps = progress_gaps(lines);
                    line.progress_gaps.insert(line.progress_gaps.end(), gaps.begin(), gaps.end());
                    line.progress_lines += lines.size();
                    line.serving_seconds += o.seconds;
                    problem = status_output_problem(o, tape);
                    break;
                }
            }
            if (!problem.empty()) {
                printf("%s: console output wrong: %s\n", responders[which].name.c_str(),
                       problem.c_str());
                all_ok = false;
            }
        }
    }
    return all_ok;
}

void print_rounds(const Options& options, const Tape& tape, const std::vector<Responder>& responders,
                  const std::vector<Series>& series, double mib, const std::string& load_before) {
    // Cycles over the tape clock rate give seconds of tape time; data blocks are rounded up, so
    // 130 data bytes count as 3 blocks of 64.
    const double tape_seconds = static_cast<double>(tape.cycles) / kTapeClockHz;
    const uint32_t data_size = static_cast<uint32_t>(tape.bytes.size() - kHeaderSize);
    const size_t count = responders.size();
    printf("tape: %.2f MiB, %u data blocks, %.1f s of tape time; %d alternating rounds; "
           "load average %s before, %s after\n",
           mib, (data_size + kBlockSize - 1) / kBlockSize, tape_seconds, options.rounds,
           load_before.c_str(), load_average().c_str());
    printf("| responder | requests/s | us/request | CPU s/MiB | peak RSS KiB | rate / bare | "
           "CPU / bare | best requests/s | least CPU s/MiB | best rate / bare | least CPU / "
           "bare |\n");
    printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    std::vector<Ratios> to_bare(count);
    for (size_t i = 0; i < count; ++i) {
        // Every responder is compared with slot 1, the bare responder, so that row's own ratios
        // come out as 1.
        to_bare[i] = paired_ratios(series[i], series[1]);
        const double rate = median(series[i].rate);
        // Load only ever slows a run down, so the best round is the closest
        // to what the code itself costs.
        const double best = *std::max_element(series[i].rate.begin(), series[i].rate.end());
        const double least = *std::min_element(series[i].cpu.begin(), series[i].cpu.end());
        // The best and least columns set extremes against the bare responder's extremes, which may
        // come from different rounds, unlike the paired medians.
        const double bare_best = *std::max_element(series[1].rate.begin(), series[1].rate.end());
        const double bare_least = *std::min_element(series[1].cpu.begin(), series[1].cpu.end());
        // us/request is the inverse of the median rate: 50000 requests/s prints 20.00.
        printf("| %s | %.0f | %.2f | %.4f | %ld | %.3f | %.3f | %.0f | %.4f | %.3f | %.3f |\n",
               responders[i].name.c_str(), rate, 1e6 / rate, median(series[i].cpu),
               series[i].peak_rss_kib, to_bare[i].rate, to_bare[i].cpu, best, least,
               best / bare_best, least / bare_least);
    }
    printf("ratios to bare: median of the per-round ratios (each round runs all back to back)\n");
    // Start-up (and tavrel play's catalog pass) left out: the loop's own cost.
    printf("CPU while serving (main thread, header request to last block), ms per MiB, medians:");
    for (size_t i = 0; i < count; ++i) {
        printf("%s %s %.1f", i == 0 ? "" : ";", responders[i].name.c_str(),
               median(series[i].serving_cpu) * 1000);
    }
    printf("\n");
    // The goals judge slot 0, the player, by its median paired ratios against bare.
    printf("goals (medians): request rate >= 0.9 of bare: %s; CPU per MiB <= 1.2 of bare: %s\n",
           to_bare[0].rate >= 0.9 ? "met" : "NOT met", to_bare[0].cpu <= 1.2 ? "met" : "NOT met");
    // The same two figures against the bare responder that skips the quiet
    // spell: what the protocol's timing costs here, on top of the loop.
    const Ratios to_at_once = paired_ratios(series[0], series[2]);
    printf("player against the %s (medians): request rate %.3f, CPU per MiB %.3f\n",
           kAtOnceName, to_at_once.rate, to_at_once.cpu);
    for (size_t i = 0; i < count; ++i) {
        printf("rounds, %s: requests/s", responders[i].name.c_str());
        for (double r : series[i].rate) printf(" %.0f", r);
        printf("; CPU ms/MiB");
        // CPU per MiB is printed in milliseconds, so 0.025 s/MiB shows as 25.
        for (double c : series[i].cpu) printf(" %.0f", c * 1000);
        printf("\n");
    }
    printf("peak RSS is VmHWM after exec; ru_maxrss from wait4 also counts the forked bench "
           "image: player %ld KiB, bare %ld KiB\n",
           series[0].max_rss_kib, series[1].max_rss_kib);
    // Time lines come from the player's last round only, divided by the tape's seconds.
    printf("time lines: %zu for %.1f s of tape time = %.3f per tape second\n",
           series[0].time_lines, tape_seconds,
           static_cast<double>(series[0].time_lines) / tape_seconds);

}
