// The one tape the library's tests write pulse by pulse (one file byte a
// pulse), each pulse straying as a Distortion says; here() is the offset
// the next pulse will have.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <random>
#include <vector>

#include "container/pulse_reader.h"
#include "container/tap_file.h"
#include "writers/rom/rom_encoder.h"
#include "writers/two_width/turbo_encoder.h"

struct Distortion {
    const char* label = "clean";
    double jitter = 0;     // each pulse off by up to this share either way
    double drift = 0;      // slow speed change, this share at its peak
    double period = 3000;  // pulses the drift takes per radian
    int glitches = 0;      // up to this many stray pulses before each silence
    uint8_t version = 1;   // 0: silences as zero bytes
};

// Failure reports name the distortion, not its bytes.
inline void PrintTo(const Distortion& d, std::ostream* os) { *os << d.label; }

inline constexpr Distortion kDistortions[] = {
    {"clean", 0, 0},
    {"jitter", 0.10, 0},
    {"drift", 0, 0.10},
};

// A whole file's pulses, to write as the tape strays or as they are.
inline std::vector<uint8_t> rom_file_pulses(const TapeProgram& program) {
    std::vector<uint8_t> p;
    append_rom_program(&p, program);
    return p;
}
inline std::vector<uint8_t> turbo_file_pulses(const TapeProgram& program) {
    std::vector<uint8_t> p;
    append_turbo_tape_file(&p, program);
    return p;
}

class DistortedTape {
public:
    explicit DistortedTape(const Distortion& distortion, unsigned seed = 1) : distortion_(distortion), rng_(seed) {
        write_tap_header(&bytes_, distortion.version, 0);
    }
    size_t here() const { return bytes_.size(); }

    void pulses(const std::vector<uint8_t>& nominal) { pulses(nominal, distortion_); }
    // `most`: a cap on drift and jitter together, for pulses that stand
    // less (the ROM loader tells three widths about 10% apart).
    void pulses(const std::vector<uint8_t>& nominal, double most) {
        Distortion capped = distortion_;
        capped.drift = std::min(distortion_.drift, most);
        capped.jitter = std::min(distortion_.jitter, most - capped.drift);
        pulses(nominal, capped);
    }
    // Pulses straying otherwise than the rest of the tape (a boot file
    // written with less room), in the same run of random numbers.
    void pulses(const std::vector<uint8_t>& nominal, const Distortion& distortion) {
        for (uint8_t p : nominal) pulse(p, distortion);
    }
    // One pulse; its nominal width need not be a whole number.
    void pulse(double nominal) { pulse(nominal, distortion_); }

    // Bytes as they are, no stray and no random number drawn.
    void raw(uint8_t value) { bytes_.push_back(value); }
    void raw(const std::vector<uint8_t>& values) { bytes_.insert(bytes_.end(), values.begin(), values.end()); }

    // Two-width bytes at `row`'s widths and bit order.
    void byte(const TwoWidthFamily& row, uint8_t value) {
        std::vector<uint8_t> p;
        append_two_width_byte(&p, row, value);
        pulses(p);
    }
    void bytes(const TwoWidthFamily& row, uint8_t value, size_t count) {
        for (size_t i = 0; i < count; ++i) byte(row, value);
    }
    void random_bytes(const TwoWidthFamily& row, size_t count) {
        for (size_t i = 0; i < count; ++i) byte(row, static_cast<uint8_t>(rng_()));
    }
    // `count` repeats of the pattern's bytes, in turn.
    void pilot(const TwoWidthFamily& row, std::initializer_list<uint8_t> pattern, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            for (uint8_t b : pattern) byte(row, b);
        }
    }
    // A pilot, a sync byte $16 and random data: a whole block of a loader
    // no family names.
    void block(const TwoWidthFamily& row, std::initializer_list<uint8_t> pattern, size_t pilot_count,
               size_t data_bytes) {
        pilot(row, pattern, pilot_count);
        byte(row, 0x16);
        random_bytes(row, data_bytes);
    }

    // A silence, after the distortion's glitches; on a version 0 tape as
    // zero bytes whatever `cycles` says.
    void silence(uint32_t cycles = kSilenceCycles / 4) {
        if (distortion_.glitches > 0) {
            std::uniform_int_distribution<int> how_many(1, distortion_.glitches);
            std::uniform_int_distribution<int> glitch(1, 255);
            for (int n = how_many(rng_); n > 0; --n) bytes_.push_back(static_cast<uint8_t>(glitch(rng_)));
        }
        if (distortion_.version == 0) {
            bytes_.insert(bytes_.end(), 6, 0);
        } else {
            append_long_count(&bytes_, cycles);
        }
    }
    // A gap of `cycles`, no glitches; zero bytes enough to cover it on a
    // version 0 tape, where a long count would read as pulses.
    void pause(uint32_t cycles) {
        if (distortion_.version == 0) {
            bytes_.insert(bytes_.end(), (cycles + kOverflowPulseCycles - 1) / kOverflowPulseCycles, 0);
        } else {
            append_long_count(&bytes_, cycles);
        }
    }

    std::mt19937& rng() { return rng_; }

    std::vector<uint8_t> finish() {
        write_tap_header(&bytes_, distortion_.version, static_cast<uint32_t>(bytes_.size() - kTapHeaderBytes));
        return bytes_;
    }

private:
    void pulse(double nominal, const Distortion& distortion) {
        std::uniform_real_distribution<double> stray(-distortion.jitter, distortion.jitter);
        const double speed = 1 + distortion.drift * std::sin(static_cast<double>(count_++) / distortion.period);
        const long value = std::lround(nominal * speed * (1 + stray(rng_)));
        bytes_.push_back(static_cast<uint8_t>(std::clamp(value, 1L, 255L)));
    }

    Distortion distortion_;
    std::mt19937 rng_;
    std::vector<uint8_t> bytes_;
    size_t count_ = 0;
};
