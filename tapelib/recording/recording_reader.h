// A recording read as a tape: its pulses under several edge settings at
// once (both polarities, several hysteresis levels), each reading scanned
// by every family's decoder; the reading with the most blocks whose checks
// fit is kept, and every stretch where it fails but another setting reads a
// block whose check fits is taken from that one. The TAP it converts to is
// made of the readings kept, and so is its catalog.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "recording/audio_file.h"
#include "container/tap_file.h"
#include "catalogue/tape_catalog.h"
#include "model/tape_machine.h"

struct ReadingSetting {
    float hysteresis = 0.3f;  // share of the signal's half height an edge must pass
    bool inverted = false;    // waves run rising to rising
};

// "falling edges, hysteresis 30%"
std::string reading_label(const ReadingSetting& setting);

// The settings tried, the preferred first (it wins ties).
std::vector<ReadingSetting> default_reading_settings();

struct RecordingOptions {
    Machine machine = Machine::kC64;
    Video video = Video::kPal;
    std::vector<ReadingSetting> settings = default_reading_settings();
    CatalogOptions catalog;
};

// A stretch of the recording read with another setting than the rest.
struct ReadingSpan {
    uint64_t from_cycles = 0;
    uint64_t to_cycles = 0;
    size_t setting = 0;
};

struct RecordingRead {
    AudioFormat format;
    int channel = 0;          // the channel read (0: the first, or the only one)
    std::string channel_note;  // stereo: which channel and why; "" for mono
    std::vector<ReadingSetting> settings;
    size_t base = 0;                 // the setting most of the recording is read with
    std::vector<ReadingSpan> spans;  // tape order, never overlapping
    TapeCatalog catalog;             // of the TAP the recording converts to
    std::string warning;             // one line (a file cut short), or ""
    bool tape_signal = false;        // any reading found a tape block
};

// The TAP header a recording converts to: version 1 (C16/Plus4: version 2,
// half-waves, with the C16 signature), the machine's platform and video.
TapHeaderFields recording_tap_header(Machine machine, Video video);

// Takes each piece of the converted TAP's data (after the header) in order;
// false stops the reading.
using TapBytesSink = std::function<bool(const uint8_t* data, size_t size)>;

// Reads the recording at `path`. False with one line in *reason (no path)
// when it cannot be read, or `sink` refused a piece.
bool read_recording(const char* path, const RecordingOptions& options, RecordingRead* read, std::string* reason,
                    const TapBytesSink& sink = nullptr);

// The setting that read `block` of read.catalog.
size_t setting_of_block(const RecordingRead& read, const TapeBlock& block);
