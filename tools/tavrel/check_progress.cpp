/*
 * Builds the one-line progress text and draws it over itself on standard error. progress_bar_line
 * puts the figures last and fits a bar in front of them only when there is room; ProgressBar
 * remembers how many characters it last drew so that a shorter line, or clear(), can blank the
 * rest.
 */
#include "check_progress.h"

#include <cstdio>

#include "console.h"

namespace {

std::string clock_text(double seconds) {
    // Rounded to the nearest second, then h:mm:ss from an hour up, else m:ss: 3725.4 gives
    // "1:02:05", 75 gives "1:15".
    const auto whole = static_cast<uint64_t>(seconds + 0.5);
    char text[32];
    if (whole >= 3600) {
        snprintf(text, sizeof text, "%llu:%02llu:%02llu", static_cast<unsigned long long>(whole / 3600),
                 static_cast<unsigned long long>(whole / 60 % 60), static_cast<unsigned long long>(whole % 60));
    } else {
        snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(whole / 60),
                 static_cast<unsigned long long>(whole % 60));
    }
    return text;
}

}  // namespace

std::string progress_bar_line(const CheckProgress& progress, int columns) {
    constexpr double kMegabyte = 1e6;
    const double done_mb = static_cast<double>(progress.bytes_done) / kMegabyte;
    const double total_mb = static_cast<double>(progress.bytes_total) / kMegabyte;
    char figures[160];
    snprintf(figures, sizeof figures, "%llu/%llu tapes  %.1f/%.1f MB",
                          static_cast<unsigned long long>(progress.tapes_done),
                          static_cast<unsigned long long>(progress.tapes_total), done_mb, total_mb);
    std::string tail = figures;
    // A rate only once there is something to measure it by.
    if (progress.seconds >= 0.5 && progress.bytes_done > 0) {
        // The rate is the average since the start, and the time left is the megabytes left at that
        // rate: 12.3 MB in 2 s is 6.15 MB/s, so 67.7 MB left show as "0:11 left".
        const double rate = done_mb / progress.seconds;
        snprintf(figures, sizeof figures, "  %.1f MB/s", rate);
        tail += figures;
        if (progress.bytes_total > progress.bytes_done && rate > 0) {
            tail += "  " + clock_text((total_mb - done_mb) / rate) + " left";
        }
    }
    // One column is kept free and four go to the brackets and two spaces; with under ten left,
    // only the figures are shown, cut to columns - 1.
    const int room = columns - 1 - static_cast<int>(tail.size()) - 4;
    if (room < 10) return tail.substr(0, static_cast<size_t>(columns > 1 ? columns - 1 : 0));
    const int width = room < 30 ? room : 30;
    // The share goes by bytes, by tapes when no size is known, and is full when there is nothing
    // at all.
    const double share = progress.bytes_total > 0
                             ? static_cast<double>(progress.bytes_done) / static_cast<double>(progress.bytes_total)
                         : progress.tapes_total > 0
                             ? static_cast<double>(progress.tapes_done) / static_cast<double>(progress.tapes_total)
                             : 1.0;
    // Truncated, and capped when bytes done pass the total: a share of 0.15 on a 30-wide bar fills
    // 4.
    auto filled = static_cast<int>(share * width);
    if (filled > width) filled = width;
    return "[" + std::string(static_cast<size_t>(filled), '#') + std::string(static_cast<size_t>(width - filled), '.') +
           "]  " + tail;
}

ProgressBar::ProgressBar() : on_(stderr_is_terminal()), columns_(on_ ? stderr_columns() : 80) {}

void ProgressBar::draw(const CheckProgress& progress) {
    if (!on_) return;
    const std::string line = progress_bar_line(progress, columns_);
    // Blanks over what is left of a longer line before: no terminal
    // sequences, so that a Windows console shows it the same.
    std::string shown = "\r" + line;
    if (line.size() < drawn_) shown += std::string(drawn_ - line.size(), ' ');
    fputs(shown.c_str(), stderr);
    fflush(stderr);
    drawn_ = line.size();
}

void ProgressBar::clear() {
    if (!on_ || drawn_ == 0) return;
    fputs(("\r" + std::string(drawn_, ' ') + "\r").c_str(), stderr);
    fflush(stderr);
    drawn_ = 0;
}
