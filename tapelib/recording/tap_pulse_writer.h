// Edges to TAP bytes: each pulse the time from one pulse's end to the next,
// at the machine's clock, as one byte of 8 cycles or a long count. The
// rounding of each pulse is carried into the next, so that tape time on the
// TAP stays the recording's time however long it runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "recording/edge_reader.h"

// Where a pulse ends: an edge, and the polarity of the reading it came from
// (half-waves: which edge ends a whole wave).
struct PulseEnd {
    double at = 0;  // in samples
    EdgeDirection direction = EdgeDirection::kFalling;
    bool inverted = false;
};

class TapPulseWriter {
public:
    // Version 1 (whole waves) or 2 (half-waves: every edge ends one).
    TapPulseWriter(double sample_rate, uint32_t clock_hz, uint8_t version);
    // Ends in time order. Version 1: every end ends a pulse. Version 2: an
    // end of the direction the half-wave does not end is merged into the
    // next (that keeps the pairs of half-waves whole, whichever reading the
    // ends come from).
    void add(const PulseEnd& end);
    // The time after the last edge, up to the recording's end, as a pause.
    void finish(double end_at);

    // The bytes written since the last take (after the 20-byte header).
    std::vector<uint8_t>& bytes() { return bytes_; }
    uint64_t pulses() const { return pulses_; }

private:
    void put(double cycles);
    void put_long(uint64_t cycles);

    double cycles_per_sample_;
    uint8_t version_;
    double last_ = 0;          // samples: where the last pulse ended
    double written_ = 0;       // cycles written so far (what the TAP's time says)
    bool second_half_ = false;  // version 2: the next end closes a wave
    bool started_ = false;
    uint64_t pulses_ = 0;
    std::vector<uint8_t> bytes_;
};
