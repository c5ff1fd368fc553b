/*
 * Builds the fixed list of responders that every round plays, turns two responders' per-round
 * series into median ratios, and runs the heap step. The heap step plays the tape once with
 * tavrel-play under the allocation counter preload. It then reads the key=value report left in the
 * work folder, prints each figure and each listed call, and passes only when the player's own
 * allocation count is exactly zero.
 */
#include "tavrel_bench/heap_step.h"

#include <cstdio>
#include <map>
#include <sstream>

#include "tavrel_bench/player_console.h"
#include "tavrel_bench/statistics.h"

namespace {

// Splits the report into key=value lines. Values of the key "call" are kept in order in `calls`,
// and any other key goes into the map, where a repeated key keeps its last value. Lines without
// '=' are skipped, so "own_calls=0" gives values["own_calls"] == "0".
std::map<std::string, std::string> parse_report(const std::string& text,
                                                std::vector<std::string>* calls) {
    std::map<std::string, std::string> values;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        if (line.compare(0, eq, "call") == 0) {
            calls->push_back(line.substr(eq + 1));
        } else {
            values[line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    return values;
}

}  // namespace

std::vector<Responder> standard_responders(const Options& options) {
    // The order is fixed: print_rounds reads slot 0 as the player, slot 1 as the bare yardstick
    // and slot 2 as the at-once responder, and kToolboxSlot names slot 3.
    std::vector<Responder> responders{
        {"tavrel-play", {}, options.player, "", "", {}, Console::kTimeLines},
        {"bare responder", {}, options.bare, "", "", {}, Console::kNone},
        {kAtOnceName, {}, options.bare, "", "", {"--at-once"}, Console::kNone}};
    if (!options.toolbox.empty()) {
        responders.push_back(
            {kToolboxName, {}, options.toolbox, "", "", {"play", "--port"}, Console::kStatus});
    }
    return responders;
}

Ratios paired_ratios(const Series& measured, const Series& reference) {
    std::vector<double> rates, cpus, serving_cpus;
    // Entry r is paired with entry r of the reference, so each ratio compares two runs from the
    // same round.
    for (size_t r = 0; r < measured.rate.size(); ++r) {
        rates.push_back(measured.rate[r] / reference.rate[r]);
        cpus.push_back(measured.cpu[r] / reference.cpu[r]);
        serving_cpus.push_back(measured.serving_cpu[r] / reference.serving_cpu[r]);
    }
    return {median(rates), median(cpus), median(serving_cpus)};
}

bool heap_step(const Options& options, const Tape& tape, const std::string& work_dir) {
    Responder counted{"player-heap", {}, options.player, options.alloc_counter,
                      work_dir + "/alloc-report.txt", {}, Console::kTimeLines};
    const Outcome outcome = play(counted, tape, work_dir);
    if (!outcome.ok) {
        printf("heap: playback under the allocation counter failed: %s\n", outcome.error.c_str());
        return false;
    }
    std::vector<std::string> calls;
    auto values = parse_report(read_file(counted.alloc_report), &calls);
    if (values.count("own_calls") == 0) {
        printf("heap: no report from the allocation counter\n");
        return false;
    }
    // Only own_calls must be present; operator[] below prints an empty string for any other key
    // the report lacks, and the pass test is a string compare against "0".
    const bool clean = values["own_calls"] == "0";
    printf("heap: %s own allocations during the playback: %s (%s bytes); C runtime: %s call(s), "
           "%s bytes; before main: %s; frees during main: %s\n",
           clean ? "PASS," : "FAIL,", values["own_calls"].c_str(), values["own_bytes"].c_str(),
           values["runtime_calls"].c_str(), values["runtime_bytes"].c_str(),
           values["before_main"].c_str(), values["main_frees"].c_str());
    for (const std::string& call : calls) printf("heap:   %s\n", call.c_str());
    // One printf per time line and one for the success message; one flush
    // after the handshake and one per time line.
    printf("console: %zu time lines, %s printf calls, %s fflush calls during main\n",
           count_time_lines(outcome.out), values["printf_calls"].c_str(), values["fflush_calls"].c_str());
    return clean;
}
