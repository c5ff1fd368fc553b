#include "catalogue/unknown_loader_finder.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "catalogue/tape_catalog.h"
#include "decoding/band_runs.h"
#include "decoding/scan_events.h"
#include "model/tape_block.h"

namespace {

// The finder's state between batches.
struct UnknownLoaderFinder {
    enum class Phase : uint8_t {
        kSeek,    // no run: each pulse compared loosely with the one sixteen before
        kFollow,  // in a run: each pulse compared with its phase's width
        kEnding,  // a pulse broke the run: a stray one, or the pilot's end?
        kVerify,  // the pilot ended: do bytes of its widths follow?
    };

    ScanEvents* events = nullptr;
    const PulseWindow* window = nullptr;
    uint64_t pulses = 0;  // pulses seen: the number of the next one
    Phase phase = Phase::kSeek;

    // Pulses in a row alike to the one sixteen before them, and the widths
    // of the last sixteen (0: unusable).
    uint32_t alike_run = 0;
    uint8_t last_units[kPilotPeriod] = {};

    // The run followed: the width per phase (256ths of a TAP unit), the
    // pulse number phase 0 counts from, its one or two widths.
    int32_t reference256[kPilotPeriod] = {};
    uint64_t origin = 0;
    int32_t short256 = 0;
    int32_t long256 = 0;  // == short256 for a run of one width
    uint64_t pilot_start = 0;  // its first pulse, and that pulse's place
    size_t pilot_offset = 0;
    uint64_t pilot_cycles = 0;
    // The pulse that broke the run, and the pulses seen since.
    uint64_t break_pulse = 0;
    size_t break_offset = 0;
    uint32_t since_break = 0;
    // Widths of the pulses before the pilot, newest first, back to silence,
    // a named block's end or kLookBehind pulses (0: a glitch).
    uint8_t before_units[kLookBehind] = {};
    uint32_t before_count = 0;

    // The unknown block that is running: which widths are its, which of
    // the last sixteen pulses were not (a bit each, newest lowest), and
    // where the last pulse that still belonged to it ended.
    bool block_open = false;
    TapeBlock open_block;
    uint8_t block_fits[256] = {};
    // The same as spans of widths, [fits_lowest[i], fits_above[i]), for
    // reading eight pulses at once (the two widths' bands, perhaps one).
    uint32_t fits_lowest[2] = {256, 256};
    uint32_t fits_above[2] = {256, 256};
    uint32_t misfit_bits = 0;
    uint32_t misfit_count = 0;  // bits set in misfit_bits
    uint64_t good_end_cycles = 0;
    size_t good_end_offset = 0;
    // The block's pulses ended while a run that began inside it was being
    // followed: it ends where that run's pilot begins if the run proves a
    // pilot, else at its last pulse (it is not tracked meanwhile).
    bool close_held = false;
    // How the open block's pilot ended, to know its loader's next pilot
    // again inside it: the bits of the last sixteen pilot pulses before
    // the break (newest lowest), and of the eight pulses from the break on.
    uint16_t open_pilot_bits = 0;
    uint8_t open_sync_bits = 0;
};

using Phase = UnknownLoaderFinder::Phase;

// Pulses outside these widths (TAP units) are in no loader's two-width
// code: glitches inside a block, or silence.
constexpr uint32_t kMinUnits = 4;
constexpr uint32_t kMaxUnits = 0x90;
constexpr uint64_t kPhaseMask = kPilotPeriod - 1;
static_assert((kPilotPeriod & kPhaseMask) == 0, "phases are counted with a mask");

// A pulse fits a width when within -20%/+25% of it: pulses of one width
// stray ±15%, and the two widths a loader tells apart lie 1.5 times or
// more apart.
bool fits(int32_t value256, int32_t reference256) {
    return (5 * value256 >= 4 * reference256) & (4 * value256 <= 5 * reference256);
}
// Before a run is followed, a pulse is only compared with the one sixteen
// before it: both stray, so -30%/+43% lets a pilot's pulses through. In
// data this fails every few pulses, cheaply.
bool alike(uint32_t units, uint32_t before) {
    return (units != 0) & (10 * units >= 7 * before) & (7 * units <= 10 * before);
}
// Pulses alike in a row before the run is followed; four per phase give
// its widths (not the sixteen they were compared with, which may stray
// further: the run's first pulses).
constexpr uint32_t kAlikeRun = 64;
// Two widths at least this far apart (in tenths) are two; closer, the run
// is of one width (a tone or a one-width byte, $00 say).
constexpr int32_t kTwoWidthsTenths = 13;
// A broken run goes on when this many of the sixteen pulses after the
// break fit it, as they were or one pulse later or earlier (a stray pulse
// replaced, added or merged).
constexpr uint32_t kGlitchFits = 13;
// Bytes of the pilot's widths after it: this many pulses, nearly all of
// them of one of the two widths, each width several times.
constexpr uint32_t kVerifyPulses = 32;
constexpr uint32_t kVerifyFits = 29;
constexpr uint32_t kVerifyEach = 3;
// Where the pulses cross from one width to the other, they jump on
// average at least half the way between the two.
constexpr int64_t kJumpHalves = 2;
// A run with this many pulses before it since silence or the end of a
// named block, four in five of them of its widths, lies inside data.
constexpr uint32_t kSameRegimeAt = 16;
// Of the last sixteen pulses, this many not of the block's widths: they
// are not its bytes any more.
constexpr uint32_t kRegimeLost = 8;
constexpr uint32_t kRegimeKept = 2;
// Named blocks' claims looked at for one ending just before a pilot.
constexpr size_t kClaimsLookedAt = 16;

struct UsableTable {
    uint8_t units[256];
    constexpr UsableTable() : units() {
        for (uint32_t u = kMinUnits; u <= kMaxUnits; ++u) units[u] = static_cast<uint8_t>(u);
    }
};
constexpr UsableTable kUsable;

// The pulse's width in TAP units, 0 when it is no part of any run.
uint32_t usable_units(const Pulse& pulse) { return kUsable.units[width_index(pulse)]; }

// Long enough to be a pause, not a glitch: no loader's pulse is this long.
bool is_silence(const Pulse& pulse) { return pulse.cycles >= kOverflowPulseCycles; }

uint32_t phase_of(uint64_t pulse, uint64_t origin) { return static_cast<uint32_t>((pulse - origin) & kPhaseMask); }

bool one_width(const UnknownLoaderFinder* d) { return d->short256 == d->long256; }

// Looking back for the pilot's first pulses, which may stray more than
// the settled ones (the motor speeding up, a late lock): a pulse belongs
// when it reads as the bit its phase carries, at the threshold midway
// between the two widths; for a run of one width, when it fits it (the
// other width, unknown yet, may lie 1.3 times away).
bool reads_as_phase(const UnknownLoaderFinder* d, const Pulse& pulse, uint32_t phase) {
    const int32_t value = 256 * static_cast<int32_t>(usable_units(pulse));
    if (value == 0) return false;
    if (one_width(d)) return fits(value, d->short256);  // the mean of all phases: steadier
    const int32_t reference = d->reference256[phase];
    const int32_t threshold = (d->short256 + d->long256) / 2;
    return ((value >= threshold) == (reference >= threshold)) & (2 * value >= d->short256) &
           (2 * value <= 3 * d->long256);
}

void close_block(UnknownLoaderFinder* d, uint64_t end_cycles, size_t end_offset);

void seek_again(UnknownLoaderFinder* d) {
    // The run that held the open block's end proved no pilot.
    if (d->close_held) close_block(d, d->good_end_cycles, d->good_end_offset);
    d->phase = Phase::kSeek;
    d->alike_run = 0;
}

// Where the last named block that ended at or before `offset` ended (0:
// none); pulses up to there are that block's.
size_t claim_end_before(const UnknownLoaderFinder* d, size_t offset) {
    const std::vector<ClaimedSpan>& claims = d->events->claims;
    size_t end = 0;
    const size_t lowest = claims.size() > kClaimsLookedAt ? claims.size() - kClaimsLookedAt : 0;
    for (size_t i = claims.size(); i > lowest; --i) {
        const ClaimedSpan& claim = claims[i - 1];
        if (claim.to <= offset) end = std::max(end, claim.to);
    }
    return end;
}

// The run is followed only once kAlikeRun pulses matched loosely, so it
// is found late: walk back from them to the pilot's first pulse. A stray
// pulse is passed over (as it was, or with the pulses before it one
// later or earlier) when a whole period of pulses before it belongs.
// Then keep the widths of the pulses before the pilot, back to silence or
// a named block's end, to tell later whether it follows another regime.
void find_pilot_start(UnknownLoaderFinder* d, uint64_t first, uint64_t newest) {
    const uint64_t oldest = newest >= kDetectorHistory ? newest + 1 - kDetectorHistory : 0;
    // Room left for the pulses before the pilot; none before the tape's start.
    const uint64_t walk_limit = oldest == 0 ? 0 : oldest + kLookBehind;
    // A named block's pulses are never a pilot's.
    const size_t claimed_to = claim_end_before(d, d->window->at(first).offset);
    uint64_t origin = d->origin;
    uint64_t start = first;
    uint64_t at = first;
    bool hit_limit = false;
    while (true) {
        if (at <= walk_limit) {
            hit_limit = at > 0;
            break;
        }
        const uint64_t k = at - 1;
        const Pulse& pulse = d->window->at(k);
        if (is_silence(pulse) || pulse.offset <= claimed_to) break;
        if (reads_as_phase(d, pulse, phase_of(k, origin))) {
            at = start = k;
            continue;
        }
        if (k < walk_limit + kPilotPeriod) break;
        bool passed = false;
        for (const int64_t shift : {0, -1, 1}) {
            const uint64_t shifted = origin + static_cast<uint64_t>(shift);
            uint32_t belong = 0;
            for (uint64_t j = k - kPilotPeriod; j < k; ++j) {
                belong += reads_as_phase(d, d->window->at(j), phase_of(j, shifted)) ? 1u : 0u;
            }
            if (belong == kPilotPeriod) {
                origin = shifted;
                passed = true;
                break;
            }
        }
        if (!passed) break;
        at = k;
    }
    d->pilot_start = start;
    d->pilot_offset = d->window->at(start).offset;
    d->pilot_cycles = d->window->at(start).tape_cycles;

    d->before_count = 0;
    if (hit_limit) return;  // a pilot too long to see behind: nothing before it to judge by
    for (uint64_t k = start; k > oldest && d->before_count < kLookBehind;) {
        const Pulse& pulse = d->window->at(--k);
        if (is_silence(pulse) || pulse.offset <= claimed_to) break;
        d->before_units[d->before_count++] = static_cast<uint8_t>(usable_units(pulse));
    }
}

// The run's one or two widths from its phases' widths: the mean of the
// phases on each side of the midpoint (the extremes stray the most).
// False when the phases make three widths or more.
bool set_widths(UnknownLoaderFinder* d) {
    int32_t low = INT32_MAX;
    int32_t high = 0;
    for (const int32_t reference : d->reference256) {
        low = std::min(low, reference);
        high = std::max(high, reference);
    }
    if (10 * high < kTwoWidthsTenths * low) {
        int32_t sum = 0;
        for (const int32_t reference : d->reference256) sum += reference;
        d->short256 = d->long256 = sum / static_cast<int32_t>(kPilotPeriod);
    } else {
        const int32_t middle = (low + high) / 2;
        int32_t sums[2] = {};
        int32_t counts[2] = {};
        for (const int32_t reference : d->reference256) {
            const size_t side = reference >= middle ? 1 : 0;
            sums[side] += reference;
            ++counts[side];
        }
        d->short256 = sums[0] / counts[0];
        d->long256 = sums[1] / counts[1];
    }
    for (const int32_t reference : d->reference256) {
        if (!fits(reference, d->short256) && !fits(reference, d->long256)) return false;
    }
    return true;
}

// The last kAlikeRun pulses, up to `n`, each alike to the one sixteen
// before: their widths per phase, if they make one or two widths.
void lock(UnknownLoaderFinder* d, uint64_t n) {
    d->origin = n + 1 - kAlikeRun;
    for (uint32_t phase = 0; phase < kPilotPeriod; ++phase) {
        int32_t sum = 0;
        for (uint64_t k = d->origin + phase; k <= n; k += kPilotPeriod) {
            sum += 256 * static_cast<int32_t>(usable_units(d->window->at(k)));
        }
        d->reference256[phase] = sum / static_cast<int32_t>(kAlikeRun / kPilotPeriod);
    }
    if (!set_widths(d)) {
        seek_again(d);  // no two-width pilot
        return;
    }
    find_pilot_start(d, d->origin, n);
    d->phase = Phase::kFollow;
}

// The sixteen pulses after the break: does the run go on, as it was or
// with a pulse more or fewer? Moves the phases if so.
bool run_goes_on(UnknownLoaderFinder* d) {
    for (const int64_t shift : {0, 1, -1}) {
        const uint64_t origin = d->origin + static_cast<uint64_t>(shift);
        uint32_t fitting = 0;
        for (uint64_t k = d->break_pulse + 1; k <= d->break_pulse + kPilotPeriod; ++k) {
            const int32_t value = 256 * static_cast<int32_t>(usable_units(d->window->at(k)));
            fitting += fits(value, d->reference256[phase_of(k, origin)]) ? 1u : 0u;
        }
        if (fitting >= kGlitchFits) {
            d->origin = origin;
            return true;
        }
    }
    return false;
}

// After the pilot, bytes of its widths: the pulses from the break on fit
// one of its two widths, or, after a run of one width, that width and one
// other far enough from it; each width comes several times.
bool bytes_follow(UnknownLoaderFinder* d) {
    const uint64_t from = d->break_pulse;
    const uint64_t to = from + kVerifyPulses;
    if (one_width(d)) {
        int32_t sum = 0;
        int32_t count = 0;
        for (uint64_t k = from; k < to; ++k) {
            const int32_t value = 256 * static_cast<int32_t>(usable_units(d->window->at(k)));
            if (value != 0 && !fits(value, d->short256)) {
                sum += value;
                ++count;
            }
        }
        if (count == 0) return false;
        const int32_t other = sum / count;
        const int32_t low = std::min(other, d->short256);
        const int32_t high = std::max(other, d->short256);
        if (10 * high < kTwoWidthsTenths * low) return false;
        d->short256 = low;
        d->long256 = high;
    }
    uint32_t shorts = 0;
    uint32_t longs = 0;
    // Bits jump from one width to the other; a tone that wanders (noise
    // of one broad band) crosses the midpoint a step at a time.
    const int32_t middle = (d->short256 + d->long256) / 2;
    int32_t before = 0;
    int64_t jumps = 0;
    int64_t crossings = 0;
    for (uint64_t k = from; k < to; ++k) {
        const int32_t value = 256 * static_cast<int32_t>(usable_units(d->window->at(k)));
        if (fits(value, d->short256)) {
            ++shorts;
        } else if (fits(value, d->long256)) {
            ++longs;
        }
        if (value == 0) continue;
        if (before != 0 && (value >= middle) != (before >= middle)) {
            jumps += std::abs(value - before);
            ++crossings;
        }
        before = value;
    }
    return shorts + longs >= kVerifyFits && shorts >= kVerifyEach && longs >= kVerifyEach && crossings > 0 &&
           kJumpHalves * jumps >= crossings * (d->long256 - d->short256);
}

// The pilot's last period before the break, one bit per pulse as the
// phases' widths read at the midpoint (newest lowest), and the eight
// pulses from the break on, read the same way.
uint16_t pilot_end_bits(const UnknownLoaderFinder* d) {
    const int32_t threshold = (d->short256 + d->long256) / 2;
    uint16_t bits = 0;
    for (uint64_t k = 1; k <= kPilotPeriod; ++k) {
        const uint32_t phase = phase_of(d->break_pulse - k, d->origin);
        bits = static_cast<uint16_t>(bits | (d->reference256[phase] >= threshold ? 1u : 0u) << (k - 1));
    }
    return bits;
}

uint8_t sync_bits(const UnknownLoaderFinder* d) {
    const int32_t threshold = (d->short256 + d->long256) / 2;
    uint8_t bits = 0;
    for (uint64_t k = 0; k < 8; ++k) {
        const int32_t value = 256 * static_cast<int32_t>(usable_units(d->window->at(d->break_pulse + k)));
        bits = static_cast<uint8_t>(bits | (value >= threshold ? 1u : 0u) << k);
    }
    return bits;
}

// A run inside the open block that is plainly its loader's next pilot: as
// long as a load's pilot, of the same widths and pattern as the block's
// own, ending the same way and followed by the same sync. A run of equal
// bytes in the data (zeroed memory) ends in whatever byte comes next: it
// stays in the block.
bool pilot_of_next_load(const UnknownLoaderFinder* d) {
    if (!d->block_open || d->break_pulse - d->pilot_start < kFilePilotPulses) return false;
    const auto fits_open = [&](int32_t width) {
        const uint32_t units = static_cast<uint32_t>((width + 128) / 256);
        return units < 256 && d->block_fits[units] != 0;
    };
    return fits_open(d->short256) && fits_open(d->long256) && pilot_end_bits(d) == d->open_pilot_bits &&
           sync_bits(d) == d->open_sync_bits;
}

// The pulses before the pilot, when there are enough of them since
// silence or a named block's end, are of its widths: a run of equal bytes
// inside data, no pilot.
bool follows_other_regime(const UnknownLoaderFinder* d) {
    if (d->before_count < kSameRegimeAt) return true;
    uint32_t same = 0;
    for (uint32_t i = 0; i < d->before_count; ++i) {
        const int32_t value = 256 * static_cast<int32_t>(d->before_units[i]);
        same += (value != 0 && (fits(value, d->short256) || fits(value, d->long256))) ? 1u : 0u;
    }
    return 5 * same < 4 * d->before_count;
}

// The open unnamed block ends: at its last pulse before silence, before
// the pulses that are not its own, before the next pilot, or at the end
// of the tape.
void close_block(UnknownLoaderFinder* d, uint64_t end_cycles, size_t end_offset) {
    if (!d->block_open) return;
    d->open_block.end_cycles = end_cycles;
    d->open_block.end_offset = end_offset;
    add_block(d->events, std::move(d->open_block));
    d->block_open = false;
    d->close_held = false;
}

// The open block's pulses have ended. A run that began inside it may be
// the next block's pilot, whose first pulses fitted this block's widths:
// its end waits for that run to prove a pilot or not.
void block_pulses_ended(UnknownLoaderFinder* d) {
    if (d->phase != Phase::kSeek && d->pilot_offset > d->open_block.data_offset) {
        d->close_held = true;
        return;
    }
    close_block(d, d->good_end_cycles, d->good_end_offset);
}

void good_end_at(UnknownLoaderFinder* d, const Pulse& pulse) {
    d->good_end_cycles = pulse.tape_cycles + pulse.cycles;
    d->good_end_offset = pulse.offset + 1;
}

void open_block(UnknownLoaderFinder* d, const Pulse& newest) {
    if (d->block_open) {
        if (d->pilot_offset <= d->open_block.data_offset) return;  // inside that block's pilot
        close_block(d, std::min(d->good_end_cycles, d->pilot_cycles), std::min(d->good_end_offset, d->pilot_offset));
    }
    TapeBlock block;
    block.family = LoaderFamily::kUnknownTurbo;
    block.kind = BlockKind::kBlock;
    block.offset = d->pilot_offset;
    block.start_cycles = d->pilot_cycles;
    block.data_offset = d->break_offset;
    block.pilot_pulses = static_cast<uint32_t>(d->break_pulse - d->pilot_start);
    d->open_block = std::move(block);
    d->block_open = true;
    d->open_pilot_bits = pilot_end_bits(d);
    d->open_sync_bits = sync_bits(d);
    for (uint32_t units = 0; units < 256; ++units) {
        const int32_t value = 256 * static_cast<int32_t>(kUsable.units[units]);
        d->block_fits[units] = static_cast<uint8_t>(value != 0 && (fits(value, d->short256) || fits(value, d->long256)));
    }
    // Each width's band is one span, and two bands make at most two.
    size_t spans = 0;
    for (uint32_t units = 0; units < 256; ++units) {
        if (d->block_fits[units] == 0 || (units > 0 && d->block_fits[units - 1] != 0)) continue;
        uint32_t above = units;
        while (above < 256 && d->block_fits[above] != 0) ++above;
        if (spans < 2) {
            d->fits_lowest[spans] = units;
            d->fits_above[spans] = above;
        }
        ++spans;
    }
    for (size_t i = spans; i < 2; ++i) d->fits_lowest[i] = d->fits_above[i] = 256;
    d->misfit_bits = 0;
    d->misfit_count = 0;
    good_end_at(d, newest);
}

// While a block is open: is this pulse still one of its own?
void track_block(UnknownLoaderFinder* d, const Pulse& pulse) {
    if (d->close_held) return;
    const uint32_t index = width_index(pulse);
    if (index == 0 && is_silence(pulse)) {
        block_pulses_ended(d);
        return;
    }
    const uint32_t misfit = 1u - d->block_fits[index];
    const uint32_t leaving = (d->misfit_bits >> (kPilotPeriod - 1)) & 1u;
    d->misfit_bits = ((d->misfit_bits << 1) | misfit) & ((1u << kPilotPeriod) - 1);
    d->misfit_count = d->misfit_count + misfit - leaving;
    if (misfit != 0) {
        if (d->misfit_count >= kRegimeLost) block_pulses_ended(d);
    } else if (d->misfit_count <= kRegimeKept) {
        good_end_at(d, pulse);
    }
}

// Bits set in a byte (std::popcount is a library call without the
// instruction).
struct BitCounts {
    uint8_t of[256];
    constexpr BitCounts() : of() {
        for (uint32_t v = 1; v < 256; ++v) of[v] = static_cast<uint8_t>(of[v >> 1] + (v & 1));
    }
};
constexpr BitCounts kBitCounts;

// Eight pulses at once, from their width bytes and those of the pulses
// sixteen before them: bit i of the result says pulse n + i is alike the
// one kPilotPeriod before it (alike(), in 16-bit lanes of a word).
uint32_t alike_group(const uint8_t* widths, uint64_t n) {
    constexpr uint64_t kMask = PulseWindow::kSize - 1;
    constexpr uint64_t kEven = 0x00FF00FF00FF00FFu;
    constexpr uint64_t kLaneHigh = 0x8000800080008000u;
    constexpr uint64_t kLaneOne = 0x0001000100010001u;
    uint64_t now;
    uint64_t before;
    std::memcpy(&now, widths + (n & kMask), sizeof now);
    std::memcpy(&before, widths + ((n - kPilotPeriod) & kMask), sizeof before);
    // usable_units(): widths outside [kMinUnits, kMaxUnits] count as 0.
    const auto usable = [](uint64_t w) {
        const uint64_t in = bytes_at_least(w, kMinUnits) & ~bytes_at_least(w, kMaxUnits + 1);
        return w & ((in >> 7) * 0xFF);
    };
    now = usable(now);
    before = usable(before);
    // Lanes below 0x8000: x >= y where bit 15 of (x | 0x8000) - y stays set.
    const auto at_least = [](uint64_t x, uint64_t y) { return ((x | kLaneHigh) - y) & kLaneHigh; };
    const auto lanes_alike = [&](uint64_t u, uint64_t b) {
        return at_least(10 * u, 7 * b) & at_least(10 * b, 7 * u) & at_least(u, kLaneOne);
    };
    const uint64_t even = lanes_alike(now & kEven, before & kEven);
    const uint64_t odd = lanes_alike((now >> 8) & kEven, (before >> 8) & kEven);
    return gather_high_bits((even >> 8) | odd);
}


// Most of a tape passes here: no run, each pulse compared with the one
// sixteen before, the block that is open (if any) followed. What changes
// per pulse is kept in locals: stores of bytes through the detector would
// make the compiler read all of it again after each one.
void seek(UnknownLoaderFinder* d, uint64_t end) {
    const PulseWindow& window = *d->window;
    uint8_t last[kPilotPeriod];
    std::memcpy(last, d->last_units, sizeof last);
    uint32_t run = d->alike_run;
    uint64_t n = d->pulses;
    bool open = d->block_open;
    uint32_t misfit_bits = d->misfit_bits;
    uint32_t misfit_count = d->misfit_count;
    // The newest pulse still the block's, when it moved (kNone: it did not).
    constexpr uint64_t kNone = ~uint64_t{0};
    uint64_t good_end = kNone;
    bool locked = false;
    const auto close = [&] {
        if (good_end != kNone) good_end_at(d, window.at(good_end));
        close_block(d, d->good_end_cycles, d->good_end_offset);
        good_end = kNone;
        open = false;
    };
    // Only the width byte of each pulse is read here; the whole record
    // where a long count may be silence. While no block is open, eight
    // pulses at a time where the ring does not wrap under them: `last`
    // is filled again from the window before a pulse is read alone.
    constexpr uint64_t kMask = PulseWindow::kSize - 1;
    bool last_stale = false;
    const auto refill_last = [&] {
        for (uint64_t k = n - kPilotPeriod; k < n; ++k) last[k & kPhaseMask] = kUsable.units[window.units[k & kMask]];
        last_stale = false;
    };
    for (; n < end; ++n) {
        while (n >= kPilotPeriod && n + 8 <= end && (n & kMask) <= PulseWindow::kSize - 8 &&
               ((n - kPilotPeriod) & kMask) <= PulseWindow::kSize - 8) {
            uint32_t kept_misfits = 0;
            if (open) {
                // Only a group whose every pulse fits the open block: the
                // count of misfits among the last sixteen then only falls.
                uint64_t w;
                std::memcpy(&w, window.units + (n & kMask), sizeof w);
                const uint64_t fit = (bytes_at_least(w, d->fits_lowest[0]) & ~bytes_at_least(w, d->fits_above[0])) |
                                     (bytes_at_least(w, d->fits_lowest[1]) & ~bytes_at_least(w, d->fits_above[1]));
                if (fit != kByteHigh) break;
                kept_misfits = kBitCounts.of[misfit_bits & 0xFF];  // the eight that stay in the sixteen
            }
            const uint32_t alike_bits = alike_group(window.units, n);
            if (alike_bits == 0xFF) {
                if (run + 8 >= kAlikeRun) break;
                run += 8;
            } else {
                if (run + static_cast<uint32_t>(std::countr_one(alike_bits)) >= kAlikeRun) break;
                run = static_cast<uint32_t>(std::countl_one(static_cast<uint8_t>(alike_bits)));
            }
            if (open) {
                misfit_bits = (misfit_bits << 8) & ((1u << kPilotPeriod) - 1);
                misfit_count = kept_misfits;
                if (misfit_count <= kRegimeKept) good_end = n + 7;
            }
            n += 8;
            last_stale = true;
        }
        if (n >= end) break;
        if (last_stale) refill_last();
        const uint32_t index = window.units[n & kMask];
        if (open) {
            if (index == 0 && is_silence(window.at(n))) {
                close();
            } else {
                const uint32_t misfit = 1u - d->block_fits[index];
                const uint32_t leaving = misfit_bits >> (kPilotPeriod - 1);
                misfit_bits = ((misfit_bits << 1) | misfit) & ((1u << kPilotPeriod) - 1);
                misfit_count = misfit_count + misfit - leaving;
                if (misfit == 0) {
                    if (misfit_count <= kRegimeKept) good_end = n;
                } else if (misfit_count >= kRegimeLost) {
                    close();
                }
            }
        }
        const uint32_t units = kUsable.units[index];
        uint8_t& slot = last[n & kPhaseMask];  // the pulse sixteen before, on its way out
        run = (run + 1) * static_cast<uint32_t>(alike(units, slot));
        slot = static_cast<uint8_t>(units);
        if (run >= kAlikeRun) {
            locked = true;
            break;
        }
    }
    if (last_stale) refill_last();
    if (good_end != kNone) good_end_at(d, window.at(good_end));
    d->misfit_bits = misfit_bits;
    d->misfit_count = misfit_count;
    std::memcpy(d->last_units, last, sizeof last);
    d->alike_run = run;
    if (!locked) {
        d->pulses = n;
        return;
    }
    d->pulses = n + 1;
    lock(d, n);
}

// A pulse while a run is followed, ending or checked.
void step(UnknownLoaderFinder* d, const Pulse& pulse) {
    const uint64_t n = d->pulses++;
    if (d->block_open) track_block(d, pulse);
    const uint32_t units = usable_units(pulse);
    d->last_units[n & kPhaseMask] = static_cast<uint8_t>(units);
    if (is_silence(pulse)) {
        seek_again(d);  // a tone ended by silence, or too few bytes after it: no block
        return;
    }
    switch (d->phase) {
        case Phase::kFollow: {
            const int32_t value = 256 * static_cast<int32_t>(units);
            int32_t& reference = d->reference256[phase_of(n, d->origin)];
            if (fits(value, reference)) {
                reference += (value - reference) / 16;  // the tape's speed drifts
                return;
            }
            d->phase = Phase::kEnding;
            d->break_pulse = n;
            d->break_offset = pulse.offset;
            d->since_break = 0;
            return;
        }
        case Phase::kEnding:
            if (++d->since_break < kPilotPeriod) return;
            if (run_goes_on(d)) {
                d->phase = Phase::kFollow;
            } else if (d->break_pulse - d->pilot_start < kMinPilotPulses || !set_widths(d)) {
                seek_again(d);
            } else {  // its widths as they were at its end, for the bytes after it
                d->phase = Phase::kVerify;
            }
            return;
        case Phase::kVerify:
            if (++d->since_break < kVerifyPulses - 1) return;
            if (bytes_follow(d) && (follows_other_regime(d) || pilot_of_next_load(d))) open_block(d, pulse);
            seek_again(d);
            return;
        case Phase::kSeek:
            return;
    }
}

void start_unknown_loader_finder(UnknownLoaderFinder* detector, ScanEvents* events, const PulseWindow* window) {
    *detector = UnknownLoaderFinder{};
    detector->events = events;
    detector->window = window;
}

void unknown_loader_finder_steps(UnknownLoaderFinder* detector, uint64_t end) {
    while (detector->pulses < end) {
        if (detector->phase == Phase::kSeek) {
            seek(detector, end);
        } else {
            step(detector, detector->window->at(detector->pulses));
        }
    }
}

void unknown_loader_finder_finish(UnknownLoaderFinder* detector) {
    close_block(detector, detector->good_end_cycles, detector->good_end_offset);
}

class UnknownLoaderDetector final : public FamilyDetector {
public:
    explicit UnknownLoaderDetector(ScanEvents* events) { start_unknown_loader_finder(&detector_, events, nullptr); }
    void steps(const PulseWindow& window, uint64_t from, uint64_t end) override {
        detector_.window = &window;
        detector_.pulses = from;
        unknown_loader_finder_steps(&detector_, end);
    }
    void finish(size_t, uint64_t) override { unknown_loader_finder_finish(&detector_); }

private:
    UnknownLoaderFinder detector_;
};

}  // namespace

std::unique_ptr<FamilyDetector> make_unknown_loader_finder(ScanEvents* events) {
    return std::make_unique<UnknownLoaderDetector>(events);
}
