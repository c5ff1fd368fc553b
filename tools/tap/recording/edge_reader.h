// From sound to edges: a recorded tape signal, high-passed, read against a
// mid-level that follows its volume and drift, with hysteresis, each edge
// placed between samples where the signal crossed the mid-level. Knows
// nothing of files: samples in, edge times out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The part every reading shares: the high-pass and the level trackers.
// Turns samples into their distance from the mid-level and the signal's
// half peak-to-peak height there (0 where the signal is gated as silence).
class EdgeFrontEnd {
public:
    explicit EdgeFrontEnd(double sample_rate);
    // `centred[i]` and `height[i]` for every sample of `samples`.
    void run(const float* samples, size_t count, float* centred, float* height);

private:
    // Second-order high-pass (hum and DC out).
    double b0_, b1_, b2_, a1_, a2_;
    double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
    // Peaks: jump to a new extreme, sink back towards the signal slowly.
    float top_ = 0, bottom_ = 0, peak_decay_;
    // The tape's level over seconds: the gate lets through only what is
    // loud enough against it, so that hiss between programs is silence.
    float level_ = 0, level_rise_, level_fall_;
};

enum class EdgeDirection : uint8_t { kFalling, kRising };

struct Edge {
    double at = 0;  // in samples from the start of the recording
    EdgeDirection direction = EdgeDirection::kFalling;
};

// One reading's Schmitt trigger: an edge is taken once the signal has
// passed the mid-level by `hysteresis` of its height; it is placed where the
// signal crossed the mid-level on its way.
class EdgeReading {
public:
    explicit EdgeReading(float hysteresis) : hysteresis_(hysteresis) {}
    // Appends the edges among `count` samples, the first of which is sample
    // number `first` of the recording.
    void run(const float* centred, const float* height, size_t count, uint64_t first, std::vector<Edge>* edges);
    float hysteresis() const { return hysteresis_; }

private:
    float hysteresis_;
    bool high_ = false;
    bool started_ = false;  // an edge has been seen: the first sets the state
    float previous_ = 0;
    double fall_cross_ = 0, rise_cross_ = 0;
};
