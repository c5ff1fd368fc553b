// The progress sink of `tavrel play`: follows the blocks sent through the
// tape's files, draws the status line (terminal) or plain lines (pipe),
// says once when the device's prompt is long in coming, shows the device's
// pauses, passes a caught interrupt on to the request loop as a request to
// stop, and keeps what went wrong for the caller to word.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "link/playback_sink.h"
#include "start_choice.h"
#include "status_line.h"
#include "tape/buffer_time_meter.h"
#include "catalogue/tape_catalog.h"

// Terminal: at most ten redraws a second; pipe: at most one line a second;
// no prompt after this long: one line of advice.
inline constexpr std::chrono::milliseconds kRedrawInterval{100};
inline constexpr std::chrono::milliseconds kPlainLineInterval{1000};
inline constexpr unsigned kPromptPatienceMs = 3000;
// A device that has not asked for this long is shown as waiting (a
// multi-load game's computer has stopped the motor); shorter gaps are the
// ordinary rhythm of a loader and say nothing.
inline constexpr std::chrono::milliseconds kPauseShownAfter{2000};
// A request read that comes back empty has waited this long (the port's
// read time-out): the quiet began that much before it ended.
inline constexpr std::chrono::milliseconds kRequestReadWait{500};

// How much `tavrel play` says while playing.
enum class PlayOutput { kTerminal, kPlain, kQuiet };

// Feeds the meter and gives the cycles the bytes added, in 64 bits: the
// meter's own sum wraps after 72 minutes.
uint64_t count_cycles_64(BufferTimeMeter* meter, const uint8_t* bytes, uint32_t length);

class PlayProgress {
public:
    PlayProgress(const TapeCatalog& catalog, uint32_t start_offset, uint64_t start_cycles,
                 const std::string& port_name, PlayOutput output);
    ~PlayProgress();
    PlayProgress(const PlayProgress&) = delete;
    PlayProgress& operator=(const PlayProgress&) = delete;

    PlaybackSink sink();

    // Leaves the console at the start of a fresh line, the last status shown.
    void finish_line();

    uint64_t data_bytes_sent() const { return data_bytes_; }
    int current_file() const { return file_; }
    StatusSnapshot snapshot() const;
    // What ended the exchange, when it failed; `failed()` false otherwise.
    bool failed() const { return failed_; }
    PlaybackFailure failure() const { return failure_; }

private:
    static void on_serving_started(void* self);
    static void on_block_sent(void* self, const uint8_t* block, uint32_t length);
    static void on_before_message(void* self);
    static bool on_stop_requested(void* self);
    static void on_line_quiet(void* self);
    static void on_failed(void* self, PlaybackFailure failure);

    void follow_files();
    void show(std::chrono::steady_clock::time_point now);
    void end_quiet();

    const TapeCatalog& catalog_;
    const uint32_t start_offset_;
    const uint64_t start_cycles_;
    const std::string port_name_;
    const PlayOutput output_;

    static constexpr unsigned kBlocksPerClockRead = 8;

    BufferTimeMeter meter_;
    // The meter's cycles summed in 64 bits: its own sum wraps after 72 minutes.
    uint64_t played_cycles_ = 0;
    unsigned blocks_since_clock_ = kBlocksPerClockRead - 1;  // the first block shows at once
    uint64_t data_bytes_ = 0;
    int file_ = kNoFile;
    std::chrono::steady_clock::time_point serving_since_{};
    std::chrono::steady_clock::time_point last_shown_{};
    // The device's silences: since when it has not asked (when `quiet_`),
    // whether that has been shown as a pause, and the silent time so far,
    // which the rate leaves out.
    bool quiet_ = false;
    bool paused_ = false;
    std::chrono::steady_clock::time_point quiet_since_{};
    std::chrono::steady_clock::duration quiet_total_{};
    bool line_on_screen_ = false;     // terminal: a status line without its line end
    bool shown_since_change_ = true;  // pipe: the last line shows the latest count
    bool failed_ = false;
    PlaybackFailure failure_ = PlaybackFailure::kPortRead;
};
