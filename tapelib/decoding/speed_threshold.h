// The threshold between a loader's short and long pulse, following the
// tape's speed as the loader's own timing does: each pulse moves the width
// it was taken for a 64th of the way towards it, and once a byte the
// threshold moves to the widths' harmonic mean (stray pulses are off by a
// share of their width: that split leaves both the same share of room).
// Widths in 256ths of a TAP unit.
#pragma once

#include <cstdint>

struct SpeedThreshold {
    int32_t width256[2] = {};  // short, long
    int32_t threshold256 = 0;
};

inline void set_nominal_speed(SpeedThreshold* speed, uint32_t short_units, uint32_t long_units,
                              uint32_t threshold_units) {
    speed->width256[0] = static_cast<int32_t>(256 * short_units);
    speed->width256[1] = static_cast<int32_t>(256 * long_units);
    speed->threshold256 = static_cast<int32_t>(256 * threshold_units);
}

// The width a pulse of `units` was taken for (long or short) follows it.
inline void follow_speed(SpeedThreshold* speed, uint32_t units, bool taken_long) {
    int32_t& width = speed->width256[taken_long ? 1 : 0];
    width += (256 * static_cast<int32_t>(units) - width) >> 6;
}

// In doubles: exact for these magnitudes (the product stays below 2^53,
// and no quotient lies close enough to an integer to round onto it), and
// much cheaper than a 64-bit divide.
inline int32_t harmonic_threshold(int32_t short_width256, int32_t long_width256) {
    const double s = short_width256;
    const double l = long_width256;
    return static_cast<int32_t>(2.0 * s * l / (s + l));
}

inline void move_threshold(SpeedThreshold* speed) {
    speed->threshold256 = harmonic_threshold(speed->width256[0], speed->width256[1]);
}
