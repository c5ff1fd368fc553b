/*
 * Runs one playback over a serial link: wait for the prompt, send the play command and check its
 * echo, then answer one-byte requests with the tape header or data blocks until the device reports
 * success or failure. Progress wraps the optional hooks of a PlaybackSink. On every error path
 * before_message runs first, then the sink may report the failure itself, and otherwise a message
 * goes to stderr. run_playback_to closes the link and the tape on every outcome and turns the last
 * step into an exit status. run_playback does the same with the time-line sink over a
 * BufferTimeMeter.
 */
#include "link/playback.h"

#include <cstdio>
#include <cstring>

#include "link/protocol.h"
#include "link/time_line_sink.h"
#include "tape/buffer_time_meter.h"

namespace {

// How a step of the exchange came out.
enum class Step { kDone, kFailed, kStopped };

// Done gives 0, stopped gives kPlaybackStopped, and failed, like any other value, gives 1.
int exit_status(Step step) {
    switch (step) {
        case Step::kDone: return 0;
        case Step::kStopped: return kPlaybackStopped;
        case Step::kFailed: break;
    }
    return 1;
}

// The sink's hooks, each optional.
struct Progress {
    const PlaybackSink& sink;

    void serving_started() const {
        if (sink.serving_started != nullptr) sink.serving_started(sink.context);
    }
    void block_sent(const uint8_t* block, uint32_t length) const {
        if (sink.block_sent != nullptr) sink.block_sent(sink.context, block, length);
    }
    void before_message() const {
        if (sink.before_message != nullptr) sink.before_message(sink.context);
    }
    bool stop_requested() const {
        return sink.stop_requested != nullptr && sink.stop_requested(sink.context);
    }
    void line_quiet() const {
        if (sink.line_quiet != nullptr) sink.line_quiet(sink.context);
    }
    // True when the sink told of the failure; the caller's own message then stays unsaid.
    bool told_failure(PlaybackFailure failure) const {
        if (sink.failed == nullptr) return false;
        sink.failed(sink.context, failure);
        return true;
    }
};

bool write_complete(SerialLink* link, const void* bytes, uint32_t count) {
    IoResult written = serial_link_write(link, bytes, count);
    // A short write counts as a failure.
    return written.ok && written.count == count;
}

// Waits until one read ends with the prompt; everything before it is dropped.
Step wait_for_prompt(SerialLink* link, uint8_t* buffer, const Progress& progress) {
    for (;;) {
        IoResult read = serial_link_read(link, buffer, kPromptReadSize);
        // A stop is checked after each read and before its result, so it takes precedence even
        // over a good read.
        if (progress.stop_requested()) return Step::kStopped;
        if (!read.ok) {
            progress.before_message();
            if (progress.told_failure(PlaybackFailure::kPromptRead)) return Step::kFailed;
            fprintf(stderr, "Error reading prompt from %s (%ld)\n", link->port_name,
                    static_cast<long>(read.count));
            return Step::kFailed;
        }
        // The prompt has to be the last kPromptLength bytes of a single read; otherwise the loop
        // reads again.
        if (read.count >= kPromptLength &&
            memcmp(buffer + read.count - kPromptLength, kPromptText, kPromptLength) == 0) {
            return Step::kDone;
        }
    }
}

Step start_play(SerialLink* link, uint8_t* buffer, const Progress& progress) {
    if (!write_complete(link, kPlayCommand, kPlayCommandLength)) {
        progress.before_message();
        if (progress.told_failure(PlaybackFailure::kCommandWrite)) return Step::kFailed;
        fprintf(stderr, "Error writing playback command to %s\n", link->port_name);
        return Step::kFailed;
    }
    IoResult echo = serial_link_read(link, buffer, kPlayEchoLength);
    if (progress.stop_requested()) return Step::kStopped;
    // The echo has to arrive whole in one read and match byte for byte.
    if (!echo.ok || echo.count != kPlayEchoLength ||
        memcmp(buffer, kPlayEcho, kPlayEchoLength) != 0) {
        progress.before_message();
        if (progress.told_failure(PlaybackFailure::kEchoRead)) return Step::kFailed;
        fprintf(stderr, "Error reading playback command echo from %s (%ld)\n", link->port_name,
                static_cast<long>(echo.count));
        return Step::kFailed;
    }
    return Step::kDone;
}

// A TAP read failure is also told to the device, whether or not it hears it.
void report_tape_read_failure(SerialLink* link, const TapeImage* tape, const Progress& progress) {
    progress.before_message();
    if (!progress.told_failure(PlaybackFailure::kTapeRead)) {
        fprintf(stderr, "Error reading from %s\n", tape->tape_path);
    }
    // The notice byte is written with its result ignored.
    serial_link_write(link, kTapeErrorNotice, 1);
}

bool serve_header(SerialLink* link, TapeImage* tape, uint32_t start_offset, uint8_t* buffer,
                  const Progress& progress) {
    // The tape image speaks for itself when the start is wrong.
    progress.before_message();
    switch (read_header(tape, start_offset, buffer)) {
        case HeaderOutcome::kOk:
            break;
        case HeaderOutcome::kReadFailure:
            report_tape_read_failure(link, tape, progress);
            return false;
        case HeaderOutcome::kInvalidStart:
        case HeaderOutcome::kSeekFailure:
            return false;  // already reported by the tape image
    }
    if (!write_complete(link, buffer, kTapHeaderSize)) {
        if (progress.told_failure(PlaybackFailure::kPortWrite)) return false;
        fprintf(stderr, "Error writing data to %s\n", link->port_name);
        return false;
    }
    // The tape advances only after the header has been written completely.
    consume(tape, kTapHeaderSize);
    return true;
}

bool serve_data(SerialLink* link, TapeImage* tape, uint32_t* bytes_sent, uint8_t* buffer,
                const Progress& progress) {
    uint32_t count = 0;
    if (!read_chunk(tape, buffer, &count)) {
        report_tape_read_failure(link, tape, progress);
        return false;
    }
    *bytes_sent += count;
    if (!write_complete(link, buffer, count)) {
        progress.before_message();
        if (progress.told_failure(PlaybackFailure::kPortWrite)) return false;
        fprintf(stderr, "Error writing data to %s\n", link->port_name);
        return false;
    }
    // The hook sees the block before consume advances the tape past it.
    progress.block_sent(buffer, count);
    consume(tape, count);
    return true;
}

// The request loop: one byte read, answered completely, then the next.
Step serve_requests(SerialLink* link, TapeImage* tape, uint32_t start_offset, uint8_t* buffer,
                    const Progress& progress) {
    progress.serving_started();
    uint32_t bytes_sent = 0;
    for (;;) {
        IoResult read = serial_link_read(link, buffer, 1);
        if (progress.stop_requested()) return Step::kStopped;
        if (!read.ok) {
            progress.before_message();
            if (progress.told_failure(PlaybackFailure::kPortRead)) return Step::kFailed;
            fprintf(stderr, "Error reading from %s\n", link->port_name);
            return Step::kFailed;
        }
        // A successful read of no bytes is a quiet line, not an error.
        if (read.count == 0) {  // quiet line: keep waiting
            progress.line_quiet();
            continue;
        }

        switch (buffer[0]) {
            case kHeaderRequest:
                if (!serve_header(link, tape, start_offset, buffer, progress)) return Step::kFailed;
                break;
            case kDataRequest:
                if (!serve_data(link, tape, &bytes_sent, buffer, progress)) return Step::kFailed;
                break;
            case kSuccessNotice:
                progress.before_message();
                // The count covers data blocks only, not the header, which is the figure the bench
                // expects: the tape size minus its header.
                printf("Success condition received from %s, %lu bytes sent\n", link->port_name,
                       static_cast<unsigned long>(bytes_sent));
                return Step::kDone;
            case kFailureNotice:
                progress.before_message();
                if (progress.told_failure(PlaybackFailure::kFailureNotice)) return Step::kFailed;
                fprintf(stderr, "Failure condition received from %s\n", link->port_name);
                return Step::kFailed;
            default:
                break;  // anything else is not for us
        }
    }
}

}  // namespace

int run_playback_to(SerialLink* link, TapeImage* tape, uint32_t start_offset,
                    const PlaybackSink& sink) {
    // One exchange buffer for every read and every block written.
    static uint8_t buffer[kPromptReadSize];
    const Progress progress{sink};

    Step step = wait_for_prompt(link, buffer, progress);
    if (step == Step::kDone) step = start_play(link, buffer, progress);
    if (step == Step::kDone) {
        // Flushed so that everything printed so far reaches the console before serving begins.
        fflush(stdout);
        step = serve_requests(link, tape, start_offset, buffer, progress);
    }
    // Closed on every outcome, including failures and stops.
    close_serial_link(link);
    close_tape_image(tape);
    return exit_status(step);
}

int run_playback(SerialLink* link, TapeImage* tape, uint32_t start_offset) {
    BufferTimeMeter meter;
    return run_playback_to(link, tape, start_offset, time_line_sink(&meter));
}
