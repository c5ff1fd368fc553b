// `tavrel check`'s progress bar: on standard error, and only when that is
// a terminal, so that piped results carry nothing else.
#pragma once

#include <cstdint>
#include <string>

struct CheckProgress {
    uint64_t tapes_done = 0, tapes_total = 0;
    uint64_t bytes_done = 0, bytes_total = 0;
    double seconds = 0;  // since the check began
};

// "[#######.......]  120/1000 tapes  12.3/80.0 MB  5.2 MB/s  0:13 left",
// shorter than `columns`: the bar gives way first.
std::string progress_bar_line(const CheckProgress& progress, int columns);

// Draws the line over itself with a carriage return; clear() leaves the
// terminal's line empty for what follows. Does nothing when standard error
// is not a terminal.
class ProgressBar {
public:
    ProgressBar();
    bool shown() const { return on_; }
    void draw(const CheckProgress& progress);
    void clear();

private:
    bool on_ = false;
    int columns_ = 80;
    size_t drawn_ = 0;  // characters of the line on screen
};
