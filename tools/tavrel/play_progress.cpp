/*
 * Tracks one playback for the user. The constructor finds the file at the start offset and arms a
 * one-time warning for a slow prompt. sink() hands the request loop static callbacks that all
 * reach this object through its context pointer. Each sent block feeds the cycle meter, the byte
 * count and file tracking, and now and then a redraw. Empty request reads mark the device quiet
 * and, past a threshold, paused; the next block ends that span and adds it to the silent total the
 * rate leaves out. snapshot() gathers what both output forms print.
 */
#include "play_progress.h"

#include <cstdio>

#include "console.h"
#include "platform/platform.h"
#include "model/player_tally.h"

// Cuts the bytes into 256-byte pieces and sums each piece's change in the meter's total, taken in
// unsigned arithmetic, so a wrap of that total inside a piece still counts right. For 600 bytes
// the pieces are 256, 256 and 88; a length of 0 adds nothing.
uint64_t count_cycles_64(BufferTimeMeter* meter, const uint8_t* bytes, uint32_t length) {
    // 256 bytes add at most 64 counts of 2^24 cycles: the 32-bit difference
    // of each piece is exact.
    constexpr uint32_t kPiece = 256;
    uint64_t added = 0;
    for (uint32_t at = 0; at < length; at += kPiece) {
        const uint32_t before = meter->total_cycles;
        count_cycles(meter, bytes + at, length - at < kPiece ? length - at : kPiece);
        added += meter->total_cycles - before;
    }
    return added;
}

namespace {

// Whole seconds only, the fraction dropped: 125.9 s gives "2:05".
std::string minutes_and_seconds(std::chrono::steady_clock::duration duration) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration).count();
    char text[32];
    snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
             static_cast<long long>(seconds % 60));
    return text;
}

}  // namespace

// The catalog is held by reference and must outlive this object; the delayed warning armed here is
// cancelled once serving starts, or on destruction.
PlayProgress::PlayProgress(const TapeCatalog& catalog, uint32_t start_offset,
                           uint64_t start_cycles, const std::string& port_name,
                           PlayOutput output)
    : catalog_(catalog),
      start_offset_(start_offset),
      start_cycles_(start_cycles),
      port_name_(port_name),
      output_(output),
      file_(file_at_offset(catalog, start_offset)) {
    // The read that waits for the prompt is long: the advice comes on a timer.
    warn_after(kPromptPatienceMs,
               "Waiting for the device's prompt on " + port_name +
                   ": is the device connected and switched on, in command mode (not already "
                   "playing), and is this its port (see tavrel ports)?\n");
}

PlayProgress::~PlayProgress() { cancel_delayed_warning(); }

// Every callback gets `this` back as its context, so this object must outlive the sink and stay at
// the same address while it is used.
PlaybackSink PlayProgress::sink() {
    PlaybackSink sink;
    sink.context = this;
    sink.serving_started = on_serving_started;
    sink.block_sent = on_block_sent;
    sink.before_message = on_before_message;
    sink.stop_requested = on_stop_requested;
    sink.line_quiet = on_line_quiet;
    sink.failed = on_failed;
    return sink;
}

StatusSnapshot PlayProgress::snapshot() const {
    StatusSnapshot status;
    status.position_cycles = start_cycles_ + played_cycles_;
    status.total_cycles = catalog_.total_cycles;
    status.clock_hz = catalog_.machine.clock_hz;
    status.file = numbered_label(catalog_, file_);
    const auto now = std::chrono::steady_clock::now();
    // The rate counts only the time the device was asking.
    auto asking = now - serving_since_ - quiet_total_;
    if (quiet_) asking -= now - quiet_since_;
    const double seconds = std::chrono::duration<double>(asking).count();
    // A rate over the first moments says nothing yet.
    status.bytes_per_second = seconds >= 0.5 ? static_cast<double>(data_bytes_) / seconds : -1;
    // The wait counts from the backdated quiet start, so it includes the read time-out that
    // revealed the silence.
    if (paused_) status.waiting_seconds = std::chrono::duration<double>(now - quiet_since_).count();
    return status;
}

void PlayProgress::on_serving_started(void* self) {
    auto* progress = static_cast<PlayProgress*>(self);
    cancel_delayed_warning();
    // A fresh meter and zero played cycles make the position count from start_cycles_ again; the
    // byte count used for file tracking and the rate is not reset here.
    progress->meter_ = BufferTimeMeter{};
    progress->played_cycles_ = 0;
    progress->serving_since_ = std::chrono::steady_clock::now();
    if (progress->output_ == PlayOutput::kPlain) {
        const int file = progress->file_;
        printf("Playing to %s from %s\n", progress->port_name_.c_str(),
               file == kNoFile ? "the tape's start" : ("file " + std::to_string(file + 1) + ", " +
                                                        file_label(progress->catalog_, file))
                                                          .c_str());
        fflush(stdout);
    }
}

void PlayProgress::on_block_sent(void* self, const uint8_t* block, uint32_t length) {
    auto* progress = static_cast<PlayProgress*>(self);
    progress->played_cycles_ += count_cycles_64(&progress->meter_, block, length);
    progress->data_bytes_ += length;
    // A new byte count makes the last plain line stale, so finish_line will print one more.
    progress->shown_since_change_ = false;
    // Ending the quiet before any redraw below means the line shows the rate, not a wait.
    if (progress->quiet_) progress->end_quiet();
    progress->follow_files();
    // The clock is looked at every few blocks only: at the line's pace that
    // is still every few tens of milliseconds, and a fast device is not
    // slowed by a clock read per request.
    if (++progress->blocks_since_clock_ < kBlocksPerClockRead) return;
    progress->blocks_since_clock_ = 0;
    const auto now = std::chrono::steady_clock::now();
    const auto interval = progress->output_ == PlayOutput::kTerminal ? kRedrawInterval : kPlainLineInterval;
    // last_shown_ starts at the clock's epoch, so the first check always draws; with
    // blocks_since_clock_ starting one short, that is on the first block.
    if (now - progress->last_shown_ >= interval) progress->show(now);
}

// Runs before the request loop prints a message, so the message starts on a line of its own.
void PlayProgress::on_before_message(void* self) { static_cast<PlayProgress*>(self)->finish_line(); }

bool PlayProgress::on_stop_requested(void*) { return platform_interrupt_caught(); }

// Only the last failure reported is kept.
void PlayProgress::on_failed(void* self, PlaybackFailure failure) {
    auto* progress = static_cast<PlayProgress*>(self);
    progress->failed_ = true;
    progress->failure_ = failure;
}

// A request read came back empty: the device has been silent for at least
// the read's wait. Past kPauseShownAfter the silence is shown.
void PlayProgress::on_line_quiet(void* self) {
    auto* progress = static_cast<PlayProgress*>(self);
    const auto now = std::chrono::steady_clock::now();
    if (!progress->quiet_) {
        progress->quiet_ = true;
        // Backdated by the read's wait, but never to before serving began. If each empty read
        // takes the full 500 ms, the fourth in a row ends 2 s after the last request and is the
        // first not under kPauseShownAfter.
        progress->quiet_since_ = now - kRequestReadWait;
        if (progress->quiet_since_ < progress->serving_since_) progress->quiet_since_ = progress->serving_since_;
    }
    if (now - progress->quiet_since_ < kPauseShownAfter) return;
    // The plain message is printed once per pause; the terminal line is redrawn on every empty
    // read while paused, so the waiting time keeps ticking.
    if (!progress->paused_) {
        progress->paused_ = true;
        if (progress->output_ == PlayOutput::kPlain) {
            progress->finish_line();
            printf("The device has stopped asking for data at %s (the computer may have stopped "
                   "the motor); waiting\n",
                   format_tape_time(progress->snapshot().position_cycles, progress->catalog_.machine.clock_hz).c_str());
            fflush(stdout);
        }
    }
    if (progress->output_ == PlayOutput::kTerminal) progress->show(now);
}

// The whole silence, backdated part included, goes into quiet_total_; a resume line is printed
// only when the silence had been shown as a pause.
void PlayProgress::end_quiet() {
    const auto now = std::chrono::steady_clock::now();
    const auto silent = now - quiet_since_;
    quiet_total_ += silent;
    quiet_ = false;
    if (paused_) {
        paused_ = false;
        if (output_ == PlayOutput::kPlain) {
            printf("The device is asking again after waiting %s\n", minutes_and_seconds(silent).c_str());
            fflush(stdout);
        }
        // The status line goes back to the rate at once.
        if (output_ == PlayOutput::kTerminal) show(now);
    }
}

// A new file starts where its pilot does; the pipe gets a line for it.
void PlayProgress::follow_files() {
    // The loop moves on while the next entry's pilot lies strictly before the position, so one
    // large block can pass several files, each getting its own line. With pilots at 20 and 1000
    // and a start at 20, the file stays the same after 980 bytes (position 1000) and moves on with
    // one byte more.
    const uint64_t position = start_offset_ + data_bytes_;
    while (static_cast<size_t>(file_ + 1) < catalog_.entries.size() &&
           catalog_.entries[static_cast<size_t>(file_ + 1)].pilot_offset < position) {
        ++file_;
        if (output_ == PlayOutput::kPlain) {
            const CatalogEntry& entry = catalog_.entries[static_cast<size_t>(file_)];
            printf("File %d: %s (%s), from %s\n", file_ + 1, file_label(catalog_, file_).c_str(),
                   loader_family_name(entry.family), format_tape_time(entry.start_cycles, catalog_.machine.clock_hz).c_str());
            fflush(stdout);
        }
    }
}

void PlayProgress::show(std::chrono::steady_clock::time_point now) {
    // Set even for kQuiet, which prints nothing.
    last_shown_ = now;
    switch (output_) {
        case PlayOutput::kTerminal:
            printf("\r%s", terminal_status_line(snapshot(), terminal_columns()).c_str());
            line_on_screen_ = true;
            break;
        case PlayOutput::kPlain:
            printf("%s\n", plain_status_line(snapshot()).c_str());
            shown_since_change_ = true;
            break;
        case PlayOutput::kQuiet:
            return;
    }
    fflush(stdout);
}

// The terminal line is reprinted with its line end only when one is open; the pipe gets a last
// line only when bytes arrived since the previous one, so repeated calls print nothing more.
void PlayProgress::finish_line() {
    switch (output_) {
        case PlayOutput::kTerminal:
            if (!line_on_screen_) return;
            printf("\r%s\n", terminal_status_line(snapshot(), terminal_columns()).c_str());
            line_on_screen_ = false;
            break;
        case PlayOutput::kPlain:
            if (shown_since_change_) return;
            printf("%s\n", plain_status_line(snapshot()).c_str());
            shown_since_change_ = true;
            break;
        case PlayOutput::kQuiet:
            return;
    }
    fflush(stdout);
}
