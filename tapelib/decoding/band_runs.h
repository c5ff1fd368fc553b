// Runs of pulses whose widths lie in one band, counted eight width bytes at
// a time: how a detector waits for a pilot or a leader of one width while
// most of a tape (other loaders' data) goes by. A run long enough to be
// one ends at the first pulse out of the band, which the caller reads.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "container/pulse_reader.h"

static_assert(std::endian::native == std::endian::little, "width bytes are read as little-endian words");

// Eight width bytes in a word, one per byte (SIMD within a register).
inline constexpr uint64_t kByteHigh = 0x8080808080808080u;
inline constexpr uint64_t kByteLow7 = 0x7F7F7F7F7F7F7F7Fu;
inline constexpr uint64_t kByteOnes = 0x0101010101010101u;

// Bit 7 of each byte of the result: that byte of `w` is at least `m`.
inline uint64_t bytes_at_least(uint64_t w, uint32_t m) {
    if (m == 0) return kByteHigh;
    if (m > 255) return 0;
    if (m <= 128) return (w | ((w & kByteLow7) + (0x80u - m) * kByteOnes)) & kByteHigh;
    return w & ((w & kByteLow7) + (0x100u - m) * kByteOnes) & kByteHigh;
}

// Bit 7 of each byte to one bit each: the first byte's to bit 0.
inline uint32_t gather_high_bits(uint64_t bits) {
    return static_cast<uint32_t>(((bits >> 7) * 0x0102040810204080u) >> 56);
}

// The sum of the eight bytes of `w`.
inline uint32_t byte_sum(uint64_t w) {
    constexpr uint64_t kEvenBytes = 0x00FF00FF00FF00FFu;
    const uint64_t pairs = (w & kEvenBytes) + ((w >> 8) & kEvenBytes);
    return static_cast<uint32_t>((pairs * 0x0001000100010001u) >> 48);
}

struct BandRun {
    uint32_t lowest = 256;  // the band: widths in TAP units [lowest, above)
    uint32_t above = 256;
    uint32_t min_run = 0;   // a run this long is worth a look where it ends
    uint32_t run = 0;       // pulses in the band in a row so far
    uint64_t units = 0;     // their widths added up
    uint64_t first = 0;     // the run's first pulse, while it runs
    // Stop at every long count too (width byte 0), for a caller that
    // judges those by their length.
    bool stop_at_long_counts = false;
};

// Counts pulses [n, end) of `window`; returns where it stopped: `end`, or
// the first pulse out of the band after a run of at least min_run, or (if
// asked) a long count; that pulse not counted. min_run must exceed 8.
inline uint64_t count_band_runs(const PulseWindow& window, uint64_t n, uint64_t end, BandRun* r) {
    constexpr uint64_t kMask = PulseWindow::kSize - 1;
    const uint8_t* widths = window.units;
    uint32_t run = r->run;
    uint64_t units = r->units;
    uint64_t first = r->first;
    for (;;) {
        // A whole group in the band lengthens the run; any other leaves the
        // run at its end, unless a run long enough may end inside it.
        while (n + 8 <= end) {
            const uint64_t at = n & kMask;
            if (at > PulseWindow::kSize - 8) break;  // the ring wraps within these
            uint64_t w;
            std::memcpy(&w, widths + at, sizeof w);
            if (r->stop_at_long_counts && ((w - kByteOnes) & ~w & kByteHigh) != 0) break;
            const uint32_t in_band = gather_high_bits(bytes_at_least(w, r->lowest) & ~bytes_at_least(w, r->above));
            if (in_band == 0xFF) {
                first = run == 0 ? n : first;
                run += 8;
                units += byte_sum(w);
                n += 8;
                continue;
            }
            if (run + static_cast<uint32_t>(std::countr_one(in_band)) >= r->min_run) break;
            const uint32_t tail = static_cast<uint32_t>(std::countl_one(static_cast<uint8_t>(in_band)));
            run = tail;
            units = tail == 0 ? 0 : byte_sum(w >> (8 * (8 - tail)));
            first = n + 8 - tail;
            n += 8;
        }
        // Pulse by pulse, up to eight: where the ring wraps, where a long
        // run may end, a long count, or the last pulses before `end`.
        const uint64_t exact_end = std::min(end, n + 8);
        bool ended = false;
        for (; n < exact_end; ++n) {
            const uint32_t width = widths[n & kMask];
            const uint32_t in = width - r->lowest < r->above - r->lowest ? 1u : 0u;
            if ((in == 0 && run >= r->min_run) || (width == 0 && r->stop_at_long_counts)) {
                ended = true;
                break;
            }
            first = run == 0 ? n : first;
            run = (run + 1) & (0u - in);
            units = (units + width) & (0u - static_cast<uint64_t>(in));
        }
        if (ended || n >= end) break;
    }
    r->run = run;
    r->units = units;
    r->first = first;
    return n;
}

// A run carried on from the batches before: r->run pulses so far, counted
// on over pulses [from, end) as count_band_runs() counts. *began is the
// run's first pulse where the run began among these pulses (still in the
// window: its place can be noted now), else nullptr (a run begun in an
// earlier batch was noted then).
inline uint64_t continue_band_run(const PulseWindow& window, uint64_t from, uint64_t end, BandRun* r,
                                  const Pulse** began) {
    r->first = from - r->run;
    const uint64_t n = count_band_runs(window, from, end, r);
    *began = r->run > 0 && r->first >= from ? &window.at(r->first) : nullptr;
    return n;
}
