// A TAP as sound, for writing a tape back to cassette: every pulse a square
// wave at the tape's own timing (version 2: every value a half-wave),
// pauses as one long wave, written as a 16-bit mono WAV a piece at a time. Needs
// no libsndfile: the Windows build writes them too.
#pragma once

#include <cstdint>
#include <string>

struct WaveOptions {
    uint32_t sample_rate = 44100;
    uint32_t clock_hz = 985248;  // the tape's machine's
    double level = 0.75;         // of full scale
};

// False with one line in *reason (no path): the TAP cannot be read, or the
// WAV cannot be written.
bool write_tap_as_wave(const char* tap_path, const char* wave_path, const WaveOptions& options, std::string* reason,
                       uint64_t* frames_written = nullptr);
