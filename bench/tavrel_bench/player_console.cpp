/*
 * Checks tavrel-play's captured console text: counts the time lines by their marker, and verifies
 * that the output ends the way a finished playback must.
 */
#include "tavrel_bench/player_console.h"

#include <cstdio>

#include "tavrel_bench/bench_options.h"

size_t count_time_lines(const std::string& out) {
    size_t count = 0;
    for (size_t at = out.find(kTimeLineMark); at != std::string::npos;
         at = out.find(kTimeLineMark, at + 1)) {
        ++count;
    }
    return count;
}

std::string player_output_problem(const Outcome& outcome, const Tape& tape) {
    // Whole seconds of the wrapped cycle count at the tape clock rate. With 125 seconds' worth of
    // cycles, the expected line reads "Buffer time=2:05 Success condition".
    const uint32_t second = static_cast<uint32_t>(tape.cycles_wrapped / 985248u);
    char expected_last[64];
    snprintf(expected_last, sizeof expected_last, "\rBuffer time=%u:%02u Success condition",
             second / 60, second % 60);
    if (outcome.out.find(expected_last) == std::string::npos) {
        return std::string("last time line is not") + (expected_last + 1);
    }
    const std::string sent = ", " + std::to_string(tape.bytes.size() - kHeaderSize) + " bytes sent\n";
    if (outcome.out.size() < sent.size() ||
        outcome.out.compare(outcome.out.size() - sent.size(), sent.size(), sent) != 0) {
        return "success message does not end with" + sent;
    }
    return "";
}
