// The path from a tape to a sound card, as a model: a TAP's pulses played as
// square waves, then what a cassette and a recording do to them (band limit,
// AC coupling, noise, hum, DC offset, level changes, dropouts, clipping, wow
// and flutter, inversion), written by libsndfile as WAV or FLAC at any rate,
// 16-bit or float, mono or stereo. For the tests and the bench: recordings
// whose every block is known.
#pragma once

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <ostream>
#include <random>
#include <string>
#include <vector>

struct CassettePath {
    const char* label = "clean";
    double band_hz = 0;        // low-pass corner (0: none)
    double coupling_hz = 0;    // high-pass of the recording's input (0: none)
    double noise = 0;          // RMS, against a signal of height 1
    double hum = 0;            // 50 Hz, height
    double dc = 0;             // offset
    double level_swing = 0;    // the level goes up and down by this share over 7 s
    double dropout_every = 0;  // seconds between dropouts (0: none), each 3 ms long
    double dropout_level = 0.3;  // the level in a dropout
    double clip = 0;           // clipped at this height (0: not)
    double wow = 0;            // speed off by this share at 0.7 Hz
    double flutter = 0;        // and by this at 11 Hz
    bool inverted = false;
    double amplitude = 0.5;    // the square wave's height before the rest
};

inline void PrintTo(const CassettePath& path, std::ostream* os) { *os << path.label; }

// One recording of a TAP's pulses through `path`, as samples (one channel).
// Pauses (long counts) are silence; version 2 values are half-waves.
inline std::vector<float> render_tape(const std::vector<uint8_t>& tap, const CassettePath& path, double rate,
                                      double clock_hz, unsigned seed = 1) {
    // Half-waves: duration in cycles and level (+1, -1, 0 for silence).
    struct Half {
        double cycles;
        float level;
    };
    std::vector<Half> halves;
    const uint8_t version = tap.size() > 12 ? tap[12] : 1;
    bool low = true;  // a wave starts with its falling edge
    for (size_t i = 20; i < tap.size();) {
        double cycles;
        bool pause = false;
        if (tap[i] != 0) {
            cycles = 8.0 * tap[i];
            ++i;
        } else {
            if (i + 3 >= tap.size()) break;
            cycles = tap[i + 1] | (tap[i + 2] << 8) | (tap[i + 3] << 16);
            i += 4;
            pause = cycles >= 2048;
        }
        if (pause) {
            halves.push_back({cycles, 0.0f});
            low = true;
        } else if (version == 2) {
            halves.push_back({cycles, low ? -1.0f : 1.0f});
            low = !low;
        } else {
            halves.push_back({cycles / 2, -1.0f});
            halves.push_back({cycles / 2, 1.0f});
        }
    }
    // Each sample the mean level over its interval: the edges keep their
    // place between samples, as a real sound card's filter keeps it.
    std::vector<float> samples;
    double area = 0, filled = 0;  // within the current sample, in samples
    double t = 0;                 // seconds
    for (const Half& half : halves) {
        const double speed =
            1 + path.wow * std::sin(2 * std::numbers::pi * 0.7 * t) + path.flutter * std::sin(2 * std::numbers::pi * 11 * t);
        double left = half.cycles / clock_hz / speed * rate;  // in samples
        t += left / rate;
        while (left > 0) {
            const double step = std::min(left, 1 - filled);
            area += step * half.level;
            filled += step;
            left -= step;
            if (filled >= 1 - 1e-12) {
                samples.push_back(static_cast<float>(area));
                area = filled = 0;
            }
        }
    }
    samples.push_back(static_cast<float>(area));
    samples.resize(samples.size() + static_cast<size_t>(rate / 10));  // a tenth of a second's run-out

    std::mt19937 rng(seed);
    std::normal_distribution<double> hiss(0, 1);
    const auto one_pole = [&](double hz) { return hz > 0 ? 1 - std::exp(-2 * std::numbers::pi * hz / rate) : 1; };
    const double band = one_pole(path.band_hz);
    const double coupling = path.coupling_hz > 0 ? one_pole(path.coupling_hz) : 0;
    double lp1 = 0, lp2 = 0, slow = 0;
    for (size_t n = 0; n < samples.size(); ++n) {
        const double seconds = static_cast<double>(n) / rate;
        double v = samples[n] * path.amplitude;
        lp1 += (v - lp1) * band;
        lp2 += (lp1 - lp2) * band;
        v = path.band_hz > 0 ? lp2 : v;
        v *= 1 + path.level_swing * std::sin(2 * std::numbers::pi * seconds / 7);
        if (path.dropout_every > 0 && std::fmod(seconds, path.dropout_every) < 0.003) v *= path.dropout_level;
        slow += (v - slow) * coupling;
        v -= slow;
        v += path.dc + path.hum * std::sin(2 * std::numbers::pi * 50 * seconds) + path.noise * hiss(rng);
        if (path.clip > 0) v = std::clamp(v, -path.clip, path.clip);
        if (path.inverted) v = -v;
        samples[n] = static_cast<float>(v);
    }
    return samples;
}

struct RecordingFormat {
    double rate = 44100;
    int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    int channels = 1;  // 2: the tape on `tape_channel`, hiss and a tone on the other
    int tape_channel = 0;
};

// Writes the samples; false when libsndfile cannot.
inline bool write_recording(const std::string& path, const std::vector<float>& samples, const RecordingFormat& format) {
    SF_INFO info{};
    info.samplerate = static_cast<int>(format.rate);
    info.channels = format.channels;
    info.format = format.format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) return false;
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    std::vector<float> frames(samples.size() * static_cast<size_t>(format.channels));
    std::mt19937 rng(7);
    std::normal_distribution<double> hiss(0, 0.05);
    for (size_t n = 0; n < samples.size(); ++n) {
        for (int c = 0; c < format.channels; ++c) {
            const double other = 0.3 * std::sin(2 * std::numbers::pi * 440 * static_cast<double>(n) / format.rate) + hiss(rng);
            frames[n * static_cast<size_t>(format.channels) + static_cast<size_t>(c)] =
                c == format.tape_channel ? samples[n] : static_cast<float>(other);
        }
    }
    const sf_count_t written = sf_writef_float(file, frames.data(), static_cast<sf_count_t>(samples.size()));
    return sf_close(file) == 0 && written == static_cast<sf_count_t>(samples.size());
}
