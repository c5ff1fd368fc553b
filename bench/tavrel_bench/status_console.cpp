/*
 * Reads the console output captured from one playback, together with the timed chunks it arrived
 * in, to find the progress lines and when each was read. On a terminal a line is every carriage
 * return that is not followed by a newline; on a pipe it is a line that starts with a
 * right-aligned percentage. The gaps between those times give the pace, and a separate check looks
 * for the closing success line.
 */
#include "tavrel_bench/status_console.h"

#include "tavrel_bench/bench_options.h"

namespace {

// Takes the time of the last chunk starting at or before `at`; the loop relies on the chunks being
// in offset order, and it gives 0 when none qualifies.
double time_read(const Outcome& outcome, size_t at) {
    double time = 0;
    for (const Chunk& chunk : outcome.chunks) {
        if (chunk.at > at) break;
        time = chunk.time;
    }
    return time;
}

}  // namespace

std::vector<ProgressLine> progress_lines(const Outcome& outcome, bool terminal) {
    const std::string& out = outcome.out;
    std::vector<ProgressLine> lines;
    if (terminal) {
        for (size_t at = out.find('\r'); at != std::string::npos;) {
            const size_t next = out.find('\r', at + 1);
            // A "\r\n" is a line end and not a redraw, and a final carriage return with nothing
            // after it is skipped as well.
            if (at + 1 < out.size() && out[at + 1] != '\n') {
                const size_t end = next == std::string::npos ? out.size() : next;
                // The length leaves out the carriage return itself, so it runs from the next byte
                // up to the next carriage return or the end of the output.
                lines.push_back({at, end - at - 1, time_read(outcome, at)});
            }
            at = next;
        }
        return lines;
    }
    for (size_t at = 0; at < out.size();) {
        size_t end = out.find('\n', at);
        if (end == std::string::npos) end = out.size();
        const std::string line = out.substr(at, end - at);
        // The first three characters must be digits or spaces, the fourth '%', and the third not a
        // space: "  7%", " 42%" and "100%" match, "   %" does not.
        const bool percent = line.size() >= 4 && line[3] == '%' &&
                             line.find_first_not_of(" 0123456789") == 3 && line[2] != ' ';
        if (percent) lines.push_back({at, line.size(), time_read(outcome, at)});
        at = end + 1;
    }
    return lines;
}

std::vector<double> progress_gaps(const std::vector<ProgressLine>& lines) {
    std::vector<double> gaps;
    // Five lines give three gaps (1-0, 2-1, 3-2); with fewer than three lines the list stays
    // empty.
    for (size_t i = 1; i + 1 < lines.size(); ++i) gaps.push_back(lines[i].time - lines[i - 1].time);
    return gaps;
}

std::string status_output_problem(const Outcome& outcome, const Tape& tape) {
    const std::string success = "Success condition received from " + outcome.port + ", " +
                                std::to_string(tape.bytes.size() - kHeaderSize) + " bytes sent";
    // An empty string means the output is right; anything else is the reason it is not.
    if (outcome.out.find(success) == std::string::npos) return "no line \"" + success + "\"";
    return "";
}
