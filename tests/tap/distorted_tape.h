// A tape the family tests write pulse by pulse (one file byte a pulse: a
// version 1 tape), each pulse straying as a Distortion says.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <random>
#include <vector>

#include "container/tap_file.h"
#include "writers/rom/rom_encoder.h"

struct Distortion {
    const char* label;
    double jitter;  // each pulse off by up to this share either way
    double drift;   // slow speed change, this share at its peak
    double period = 3000;  // pulses the drift takes per radian
};

// Failure reports name the distortion, not its bytes.
inline void PrintTo(const Distortion& d, std::ostream* os) { *os << d.label; }

inline constexpr Distortion kDistortions[] = {
    {"clean", 0, 0},
    {"jitter", 0.10, 0},
    {"drift", 0, 0.10},
};

class DistortedTape {
public:
    DistortedTape(const Distortion& distortion, unsigned seed) : distortion_(distortion), rng_(seed) {
        write_tap_header(&bytes_, 1, 0);
    }
    size_t here() const { return bytes_.size(); }

    void pulses(const std::vector<uint8_t>& nominal) { pulses(nominal, distortion_); }
    // Pulses straying otherwise than the rest of the tape (a boot file
    // written with less room), in the same run of random numbers.
    void pulses(const std::vector<uint8_t>& nominal, const Distortion& distortion) {
        std::uniform_real_distribution<double> stray(-distortion.jitter, distortion.jitter);
        for (uint8_t p : nominal) {
            const double speed = 1 + distortion.drift * std::sin(static_cast<double>(count_++) / distortion.period);
            const long value = std::lround(p * speed * (1 + stray(rng_)));
            bytes_.push_back(static_cast<uint8_t>(std::clamp(value, 1L, 255L)));
        }
    }
    void silence() { pause(kSilenceCycles / 4); }
    void pause(uint32_t cycles) { append_long_count(&bytes_, cycles); }

    std::vector<uint8_t> finish() {
        write_tap_header(&bytes_, 1, static_cast<uint32_t>(bytes_.size() - kTapHeaderBytes));
        return bytes_;
    }

private:
    Distortion distortion_;
    std::mt19937 rng_;
    std::vector<uint8_t> bytes_;
    size_t count_ = 0;
};
