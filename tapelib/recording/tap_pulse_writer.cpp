#include "recording/tap_pulse_writer.h"

#include <cmath>

namespace {

constexpr uint64_t kLongCountFrom = 256 * 8;  // cycles a byte cannot hold
constexpr uint64_t kMostLongCount = 0xFFFFFF;

}  // namespace

TapPulseWriter::TapPulseWriter(double sample_rate, uint32_t clock_hz, uint8_t version)
    : cycles_per_sample_(clock_hz / sample_rate), version_(version) {}

void TapPulseWriter::put_long(uint64_t cycles) {
    if (version_ == 2 && cycles > kMostLongCount) {
        // A half-wave is one count, or the pairs after it would slip: a
        // pause longer than a count can say is cut to the longest (the
        // time cut is counted as written, so the pulses after keep theirs).
        written_ += static_cast<double>(cycles - kMostLongCount);
        cycles = kMostLongCount;
    }
    // Version 1: a pause longer than a count can say is several counts.
    while (cycles > 0) {
        const uint64_t part = cycles > kMostLongCount ? kMostLongCount : cycles;
        bytes_.push_back(0);
        bytes_.push_back(static_cast<uint8_t>(part));
        bytes_.push_back(static_cast<uint8_t>(part >> 8));
        bytes_.push_back(static_cast<uint8_t>(part >> 16));
        cycles -= part;
        written_ += static_cast<double>(part);
        ++pulses_;
    }
}

void TapPulseWriter::put(double cycles) {
    if (cycles >= static_cast<double>(kLongCountFrom)) {
        put_long(static_cast<uint64_t>(std::llround(cycles)));
        return;
    }
    // Rounded to the nearest unit (never negative here: the long counts took
    // the rest); lround is a library call, and this runs for every pulse.
    long units = static_cast<long>(cycles * 0.125 + 0.5);
    if (units < 1) units = 1;
    if (units > 255) units = 255;
    bytes_.push_back(static_cast<uint8_t>(units));
    written_ += static_cast<double>(units * 8);
    ++pulses_;
}

void TapPulseWriter::add(const PulseEnd& end) {
    if (!(end.at > last_)) return;  // out of order or the same place: no pulse
    if (version_ == 2) {
        // Half-waves: a wave runs falling to falling (rising to rising
        // inverted); its first half ends at the other edge.
        const EdgeDirection wave_end = end.inverted ? EdgeDirection::kRising : EdgeDirection::kFalling;
        if (!started_) {
            if (end.direction != wave_end) return;
            // Up to the first wave: a pause, as a whole wave of two halves.
            const double lead = end.at * cycles_per_sample_;
            put(lead / 2);
            put(end.at * cycles_per_sample_ - written_);
            last_ = end.at;
            started_ = true;
            return;
        }
        const bool closes_wave = end.direction == wave_end;
        if (closes_wave != second_half_) return;  // merged into the next half
        second_half_ = !second_half_;
    }
    const double target = end.at * cycles_per_sample_ - written_;
    // Shorter than half a TAP unit: a glitch, merged into the next pulse
    // (version 2 keeps every half: its pairs must stay whole).
    if (version_ != 2 && target < 4) return;
    put(target);
    last_ = end.at;
    started_ = true;
}

void TapPulseWriter::finish(double end_at) {
    if (!(end_at > last_)) return;
    const double rest = end_at * cycles_per_sample_ - written_;
    if (rest < static_cast<double>(kLongCountFrom)) return;
    if (version_ == 2) {
        if (!second_half_) put(rest / 2);
        put(end_at * cycles_per_sample_ - written_);
        second_half_ = false;
    } else {
        put(rest);
    }
    last_ = end_at;
}
