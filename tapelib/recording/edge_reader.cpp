#include "recording/edge_reader.h"

#include <algorithm>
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
constexpr float kMostSample = 64.0f;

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

void EdgeFrontEnd::run(const float* samples, size_t count, uint64_t first, std::vector<HalfWave>* waves) {
    double x1 = x1_, x2 = x2_, y1 = y1_, y2 = y2_;
    float top = top_, bottom = bottom_, level = level_, previous = previous_, peak = peak_;
    const float keep = 1 - peak_decay_;
    HalfWave open = open_;
    uint64_t last_crossing = last_crossing_;
    // Branch-free but for the crossings, and each loop-carried value a short
    // chain: this runs for every sample.
    for (size_t i = 0; i < count; ++i) {
        // A float file may hold anything: NaN is silence, the rest is held
        // within a range any real recording keeps to.
        float x = samples[i];
        x = x > kMostSample ? kMostSample : x < -kMostSample ? -kMostSample : x == x ? x : 0.0f;
        const double y = (b0_ * x + b1_ * x1 + b2_ * x2 - a2_ * y2) - a1_ * y1;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        const float v = static_cast<float>(y);
        const float toward = v * peak_decay_;
        top = std::max(v, top * keep + toward);
        bottom = std::min(v, bottom * keep + toward);
        const float d = v - (top + bottom) * 0.5f;
        if ((d < 0) != (previous < 0)) {
            // Crossed between the last sample and this one: the half-wave
            // before ends here. The tape's level follows the height (for
            // the samples since the last crossing); how far the half-wave
            // went past the mid-level is measured against the height, and
            // is nothing where the gate holds.
            const float half = (top - bottom) * 0.5f;
            const uint64_t n = first + i - last_crossing;
            last_crossing = first + i;
            const float rate = half > level ? level_rise_ : level_fall_;
            const float share = std::min(1.0f, static_cast<float>(n) * rate);
            level += (half - level) * share;
            const bool gate_open = half >= kGateFloor && half >= level * kGateShare;
            open.reach = gate_open ? peak / half : 0;
            waves->push_back(open);
            // The new one begins at the straight line's zero (never before
            // the last: the first sample has no sample before it, and
            // rounding may put two crossings in one place).
            const double at = static_cast<double>(first + i) - static_cast<double>(d / (d - previous));
            open.at = at > open.at ? at : open.at;
            open.direction = d < 0 ? EdgeDirection::kFalling : EdgeDirection::kRising;
            peak = 0;
        }
        previous = d;
        peak = std::max(peak, std::fabs(d));
    }
    // A float file may carry anything: a state gone to infinity or NaN
    // starts afresh rather than poisoning the rest of the recording.
    if (!std::isfinite(y1) || !std::isfinite(y2) || !std::isfinite(x1) || !std::isfinite(x2) ||
        !std::isfinite(top) || !std::isfinite(bottom) || !std::isfinite(level) || !std::isfinite(previous)) {
        x1 = x2 = y1 = y2 = 0;
        top = bottom = level = previous = peak = 0;
    }
    x1_ = x1;
    x2_ = x2;
    y1_ = y1;
    y2_ = y2;
    top_ = top;
    bottom_ = bottom;
    level_ = level;
    previous_ = previous;
    peak_ = peak;
    open_ = open;
    last_crossing_ = last_crossing;
}

void EdgeFrontEnd::finish(std::vector<HalfWave>* waves) {
    const float half = (top_ - bottom_) * 0.5f;
    open_.reach = half >= kGateFloor && half >= level_ * kGateShare ? peak_ / half : 0;
    waves->push_back(open_);
    open_ = HalfWave{};
}

void EdgeReading::run(const std::vector<HalfWave>& waves, std::vector<Edge>* edges) {
    bool high = high_;
    for (const HalfWave& wave : waves) {
        if (!(wave.reach > hysteresis_)) continue;
        const bool rising = wave.direction == EdgeDirection::kRising;
        if (!started_) {
            started_ = true;
            high = rising;
            continue;
        }
        if (rising == high) continue;
        high = rising;
        edges->push_back({wave.at, wave.direction});
    }
    high_ = high;
}
