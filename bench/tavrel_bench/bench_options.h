// Options, constants and per-responder figures the tavrel-bench steps share.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

constexpr uint32_t kHeaderSize = 20;
constexpr uint32_t kBlockSize = 64;
constexpr double kTapeClockHz = 985248.0;
constexpr unsigned kWatchdogSeconds = 60;
constexpr const char* kTimeLineMark = "\rBuffer time=";
constexpr const char* kAtOnceName = "bare, prompt answered at once";
constexpr const char* kToolboxName = "tavrel play";
// The console of the terminal run, and how long the device of the paced
// runs takes to ask for the whole tape: long enough for a few dozen
// redraws and a few plain lines.
constexpr unsigned short kTerminalColumns = 100;
constexpr unsigned short kTerminalRows = 30;
constexpr double kPacedSeconds = 4.0;
constexpr double kQuickPacedSeconds = 1.5;

struct Options {
    std::string player;
    std::string bare;
    std::string toolbox;  // tavrel, whose play command joins the rounds
    std::string alloc_counter;
    std::string strace;
    std::string perf;
    // Many short rounds rather than a few long ones: on a shared machine the
    // load drifts, and the paired ratios of neighbouring runs follow it.
    double mib = 2.0;
    int rounds = 15;
    bool quick = false;
    bool keep = false;  // leave the scratch folder (tape, outputs, strace log)
    bool heap_only = false;  // only the allocation count, as a quick check
    std::vector<std::pair<std::string, std::string>> variants;  // name, path
    std::vector<std::pair<std::string, std::string>> toolbox_variants;  // builds of tavrel
};

// One responder's measurements, one entry per round.
struct Series {
    std::vector<double> rate;  // requests per second
    std::vector<double> cpu;  // CPU seconds per MiB
    std::vector<double> serving_cpu;  // the same while serving only
    long peak_rss_kib = 0;
    long max_rss_kib = 0;
    size_t time_lines = 0;
    std::vector<double> startup;  // seconds from the start to the play command
    // tavrel play: the gaps between its plain progress lines, all rounds.
    std::vector<double> progress_gaps;
    size_t progress_lines = 0;
    double serving_seconds = 0;
};
