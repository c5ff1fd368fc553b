/*
 * Measures tavrel play apart from the rounds, in three parts. toolbox_summary reads the round
 * series: request-rate and CPU ratios of each status-console responder against slot 0, start-up
 * medians, and the progress pace from the toolbox series. catalog_step times `tavrel info` three
 * times through run_to_end, which forks, discards the output and collects CPU time with wait4.
 * paced_console_step plays once with the device paced, on a pipe or a pseudo-terminal, and turns
 * the gaps between progress lines into a rate with gap_summary.
 */
#include "tavrel_bench/toolbox_steps.h"

#include <algorithm>
#include <cstdio>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tavrel_bench/heap_step.h"
#include "tavrel_bench/statistics.h"
#include "tavrel_bench/status_console.h"

namespace {

// Runs a program to its end, its output discarded; false unless it exits 0.
bool run_to_end(std::vector<std::string> words, double* wall_seconds, double* cpu_seconds) {
    std::vector<char*> argv;
    // argv points into the buffers of `words`, which is taken by value and so lives until execv.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const double start = now_seconds();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        // Exit code 127 on a failed open or exec makes the parent report failure.
        if (null < 0) _exit(127);
        dup2(null, 1);
        dup2(null, 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // On a failed fork or wait the two outputs are left untouched.
    if (pid < 0 || wait4(pid, &status, 0, &usage) < 0) return false;
    *wall_seconds = now_seconds() - start;
    *cpu_seconds = cpu_seconds_of(usage);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// "0.99 (one per gap between lines; 14 gaps, mean 1.010 s, shortest 1.000 s)"
std::string gap_summary(const std::vector<double>& gaps, double unit, const char* unit_name) {
    if (gaps.empty()) return "not measured: no two progress lines within one run";
    double total = 0;
    for (double gap : gaps) total += gap;
    // Milliseconds get one decimal, seconds three.
    const int decimals = unit >= 1000 ? 1 : 3;
    char text[160];
    // The rate is gaps over their sum: 14 gaps summing 14.14 s give 0.99 per second with a mean of
    // 1.010 s.
    snprintf(text, sizeof text, "%.2f (one per gap between lines; %zu %s, mean %.*f %s, shortest %.*f %s)",
             static_cast<double>(gaps.size()) / total, gaps.size(), gaps.size() == 1 ? "gap" : "gaps",
             decimals, total / static_cast<double>(gaps.size()) * unit, unit_name, decimals,
             *std::min_element(gaps.begin(), gaps.end()) * unit, unit_name);
    return text;
}

}  // namespace

void toolbox_summary(const std::vector<Responder>& responders, const std::vector<Series>& series) {
    for (size_t i = 0; i < responders.size(); ++i) {
        // Only responders with the status console are compared with slot 0, and the rate goal is a
        // ratio of at least 0.95.
        if (responders[i].console != Console::kStatus) continue;
        const Ratios to_player = paired_ratios(series[i], series[0]);
        printf("%s / tavrel-play (medians of the per-round ratios): request rate %.3f (goal: at "
               "least 0.95: %s), CPU per MiB %.3f, CPU while serving %.3f\n",
               responders[i].name.c_str(), to_player.rate, to_player.rate >= 0.95 ? "met" : "NOT met",
               to_player.cpu, to_player.serving_cpu);
    }
    const Series& toolbox = series[kToolboxSlot];
    printf("from the start to the play command (medians): tavrel-play %.0f ms, tavrel play %.0f ms; "
           "tavrel play catalogs the tape before it opens the port, so that pass is outside the "
           "request rate and inside its CPU\n",
           median(series[0].startup) * 1000, median(toolbox.startup) * 1000);
    if (!toolbox.progress_gaps.empty()) {
        printf("progress lines in the rounds, per second: %s; %zu lines in %.1f s of serving, "
               "with the first and the closing line of each round\n",
               gap_summary(toolbox.progress_gaps, 1, "s").c_str(), toolbox.progress_lines,
               toolbox.serving_seconds);
    }
}

void catalog_step(const Options& options, const Tape& tape, double mib) {
    std::vector<double> walls, cpus;
    for (int run = 0; run < 3; ++run) {
        double wall = 0, cpu = 0;
        // Any failed run ends the step, so the medians always come from three runs.
        if (!run_to_end({options.toolbox, "info", tape.path}, &wall, &cpu)) {
            printf("catalog: tavrel info failed on the bench tape\n");
            return;
        }
        walls.push_back(wall);
        cpus.push_back(cpu);
    }
    printf("catalog pass alone (tavrel info on the same tape, median of 3 runs): %.0f ms, CPU "
           "%.0f ms = %.4f s/MiB\n",
           median(walls) * 1000, median(cpus) * 1000, median(cpus) / mib);
}

bool paced_console_step(const Options& options, const Tape& tape, const std::string& work_dir,
                        double seconds, bool terminal) {
    // A copy of the toolbox responder, renamed so the messages tell the mode.
    Responder toolbox = standard_responders(options)[kToolboxSlot];
    toolbox.name += terminal ? " on a terminal" : " paced";
    DeviceSetup setup;
    setup.pace_seconds = seconds;
    setup.terminal = terminal;
    const Outcome outcome = play(toolbox, tape, work_dir, setup);
    // The output is checked only after a playback that succeeded; otherwise the playback's own
    // error is shown.
    std::string problem = outcome.ok ? status_output_problem(outcome, tape) : outcome.error;
    if (!problem.empty()) {
        printf("%s: playback failed: %s\n", toolbox.name.c_str(), problem.c_str());
        return false;
    }
    const std::vector<ProgressLine> lines = progress_lines(outcome, terminal);
    if (!terminal) {
        printf("progress lines per second: %s (goal: at most 1); tavrel play into a pipe, device "
               "paced to %.1f s: %zu lines in %.2f s of serving, with the first and the closing one\n",
               gap_summary(progress_gaps(lines), 1, "s").c_str(), seconds, lines.size(),
               outcome.seconds);
        return true;
    }
    size_t wrong_width = 0;
    // Each redraw is expected to be one character narrower than the terminal's column count, and
    // every other length is counted.
    for (const ProgressLine& line : lines) wrong_width += line.length != kTerminalColumns - 1u;
    printf("redraws per second: %s (goal: at most 10); tavrel play on a %ux%u pseudo-terminal, "
           "device paced to %.1f s: %zu redraws in %.2f s of serving, with the first and the "
           "closing one; %zu not exactly %u wide\n",
           gap_summary(progress_gaps(lines), 1000, "ms").c_str(), kTerminalColumns, kTerminalRows,
           seconds, lines.size(), outcome.seconds, wrong_width, kTerminalColumns - 1u);
    return true;
}
