#include "recording/edge_reader.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double kHighPassHz = 100;
// Long enough to hold the height over the slowest tape wave (a pause is
// gated anyway), short enough to follow a dropout's recovery.
constexpr double kPeakSeconds = 0.0015;
constexpr double kLevelRiseSeconds = 0.02;
constexpr double kLevelFallSeconds = 2.0;
// What passes the gate: this share of the tape's level, and never less
// than this height (in full scale 1.0): a 16-bit recording's last bits.
constexpr float kGateShare = 0.12f;
constexpr float kGateFloor = 0.0008f;

float per_sample(double seconds, double rate) { return static_cast<float>(1.0 - std::exp(-1.0 / (seconds * rate))); }

}  // namespace

EdgeFrontEnd::EdgeFrontEnd(double sample_rate) {
    // Butterworth high-pass (bilinear transform).
    const double k = std::tan(std::numbers::pi * kHighPassHz / sample_rate);
    const double q = std::numbers::sqrt2 / 2;
    const double norm = 1 / (1 + k / q + k * k);
    b0_ = norm;
    b1_ = -2 * norm;
    b2_ = norm;
    a1_ = 2 * (k * k - 1) * norm;
    a2_ = (1 - k / q + k * k) * norm;
    peak_decay_ = per_sample(kPeakSeconds, sample_rate);
    level_rise_ = per_sample(kLevelRiseSeconds, sample_rate);
    level_fall_ = per_sample(kLevelFallSeconds, sample_rate);
}

void EdgeFrontEnd::run(const float* samples, size_t count, float* centred, float* height) {
    double x1 = x1_, x2 = x2_, y1 = y1_, y2 = y2_;
    float top = top_, bottom = bottom_, level = level_;
    for (size_t i = 0; i < count; ++i) {
        float x = samples[i];
        if (!std::isfinite(x)) x = 0;  // a float file may carry anything
        const double y = b0_ * x + b1_ * x1 + b2_ * x2 - a1_ * y1 - a2_ * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        const float v = static_cast<float>(y);
        top = v > top ? v : top + (v - top) * peak_decay_;
        bottom = v < bottom ? v : bottom + (v - bottom) * peak_decay_;
        const float half = (top - bottom) * 0.5f;
        level += (half - level) * (half > level ? level_rise_ : level_fall_);
        const bool open = half >= kGateFloor && half >= level * kGateShare;
        centred[i] = v - (top + bottom) * 0.5f;
        height[i] = open ? half : 0.0f;
    }
    // A denormal or runaway state must not linger: clamp to sane numbers.
    if (!std::isfinite(y1) || !std::isfinite(y2)) y1 = y2 = 0;
    x1_ = x1;
    x2_ = x2;
    y1_ = y1;
    y2_ = y2;
    top_ = top;
    bottom_ = bottom;
    level_ = level;
}

void EdgeReading::run(const float* centred, const float* height, size_t count, uint64_t first,
                      std::vector<Edge>* edges) {
    float previous = previous_;
    bool high = high_;
    for (size_t i = 0; i < count; ++i) {
        const float d = centred[i];
        // Where the signal crosses the mid-level, between this sample and
        // the one before: the edge's place, should the trigger take it.
        if ((d < 0) != (previous < 0)) {
            const double at = static_cast<double>(first + i) - static_cast<double>(d / (d - previous));
            if (d < 0) {
                fall_cross_ = at;
            } else {
                rise_cross_ = at;
            }
        }
        previous = d;
        const float threshold = hysteresis_ * height[i];
        if (threshold <= 0) continue;  // gated: silence
        if (!started_) {
            if (d > threshold || d < -threshold) {
                started_ = true;
                high = d > 0;
            }
            continue;
        }
        if (high && d < -threshold) {
            high = false;
            edges->push_back({fall_cross_, EdgeDirection::kFalling});
        } else if (!high && d > threshold) {
            high = true;
            edges->push_back({rise_cross_, EdgeDirection::kRising});
        }
    }
    previous_ = previous;
    high_ = high;
}
