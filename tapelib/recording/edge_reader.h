// From sound to edges: a recorded tape signal, high-passed, read against a
// mid-level that follows its volume and drift, with hysteresis, each edge
// placed between samples where the signal crossed the mid-level. Knows
// nothing of files: samples in, edge times out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum class EdgeDirection : uint8_t { kFalling, kRising };

// The stretch between two crossings of the mid-level: where it began, which
// way the signal crossed, and how far past the mid-level it went, as a share
// of the signal's half height there (0 where the gate held it as silence).
struct HalfWave {
    double at = 0;  // in samples from the start of the recording
    EdgeDirection direction = EdgeDirection::kFalling;
    float reach = 0;
};

// The part every reading shares: the high-pass, the level trackers and the
// crossings of the mid-level, each placed between two samples.
class EdgeFrontEnd {
public:
    explicit EdgeFrontEnd(double sample_rate);
    // Appends every half-wave that ends among `count` samples, the first of
    // which is sample number `first` of the recording.
    void run(const float* samples, size_t count, uint64_t first, std::vector<HalfWave>* waves);
    // The half-wave still open at the end of the recording.
    void finish(std::vector<HalfWave>* waves);

private:
    // Second-order high-pass (hum and DC out).
    double b0_, b1_, b2_, a1_, a2_;
    double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
    // Peaks: jump to a new extreme, sink back towards the signal slowly.
    float top_ = 0, bottom_ = 0, peak_decay_;
    // The tape's level over seconds: the gate lets through only what is
    // loud enough against it, so that hiss between programs is silence.
    float level_ = 0, level_rise_, level_fall_;
    float previous_ = 0;  // the last sample's distance from the mid-level
    float peak_ = 0;      // the half-wave's furthest distance from it so far
    HalfWave open_;       // the half-wave under way
    uint64_t last_crossing_ = 0;  // the sample of the last crossing
};

struct Edge {
    double at = 0;  // in samples from the start of the recording
    EdgeDirection direction = EdgeDirection::kFalling;
};

// One reading's Schmitt trigger: an edge is taken once the signal has
// passed the mid-level by `hysteresis` of its half height; it is placed where
// the signal crossed the mid-level on its way.
class EdgeReading {
public:
    explicit EdgeReading(float hysteresis) : hysteresis_(hysteresis) {}
    void run(const std::vector<HalfWave>& waves, std::vector<Edge>* edges);
    float hysteresis() const { return hysteresis_; }

private:
    float hysteresis_;
    bool high_ = false;
    bool started_ = false;  // the first wave past the threshold sets the state
};
