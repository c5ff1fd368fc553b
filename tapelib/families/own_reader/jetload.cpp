#include "families/own_reader/jetload.h"

#include <algorithm>
#include <cstring>

#include "container/pulse_reader.h"
#include "decoding/band_runs.h"
#include "decoding/block_format.h"
#include "decoding/block_place.h"
#include "decoding/scan_events.h"
#include "decoding/seek_then_step.h"
#include "decoding/speed_threshold.h"
#include "decoding/start_end_bytes.h"
#include "model/tape_block.h"

namespace {

constexpr uint64_t kMask = PulseWindow::kSize - 1;
// Pulses outside these widths end a block: silence, or a glitch.
constexpr uint32_t kMinPulse = 0x20;
constexpr uint32_t kMaxPulse = 0x78;
// The leader's 0 bits and the sync, as the last 20 bits of the seek's
// register hold them (the newest bit at the top).
constexpr uint32_t kSyncBits = kJetloadSync[0] | kJetloadSync[1] << 8;
constexpr uint32_t kSeekPattern = kSyncBits << kJetloadMinLeader;
constexpr uint32_t kSeekShift = 32 - 16 - kJetloadMinLeader;
// A longer run of 0 bits before the sync is another loader's pilot.
constexpr uint32_t kMaxLeader = 2048;
// In-range pulses let by after the data before the block must have ended.
constexpr uint32_t kMaxTail = 8;
// The mean pulse widths over a block lie within this many hundredths of
// the loader's.
constexpr uint32_t kWidthLow = 88;
constexpr uint32_t kWidthHigh = 112;

enum class Phase : uint8_t { kSeek, kBytes, kTail };

// By width in TAP units: 0 where it ends a block, else 2 + the bit at the
// nominal threshold; and what the seek's register takes in for it (the bit
// at the top, or all ones).
struct SeekCodes {
    uint8_t by_units[256] = {};
    uint32_t shifted_in[256] = {};
    constexpr SeekCodes() {
        for (uint32_t units = 0; units < 256; ++units) {
            const bool in_range = units >= kMinPulse && units <= kMaxPulse;
            by_units[units] = static_cast<uint8_t>(!in_range ? 0 : units < kJetloadThreshold ? 2 : 3);
            shifted_in[units] = !in_range ? ~0u : units < kJetloadThreshold ? 0u : 1u << 31;
        }
    }
};
constexpr SeekCodes kCodes;

// Every eight bits in a row of the leader's last 0 bits and the sync, the
// oldest bit lowest: what a whole group of eight pulses inside a match
// reads as.
struct PatternGroups {
    uint8_t hit[256] = {};
    constexpr PatternGroups() {
        constexpr uint32_t kPattern = kSyncBits << kJetloadMinLeader;  // 20 bits, oldest lowest
        for (uint32_t k = 0; k + 8 <= 16 + kJetloadMinLeader; ++k) hit[(kPattern >> k) & 0xFF] = 1;
    }
};
constexpr PatternGroups kPatternGroups;

bool mean_fits(uint64_t sum, uint64_t count, uint32_t nominal) {
    return count > 0 && 100 * sum >= uint64_t{kWidthLow} * nominal * count &&
           100 * sum <= uint64_t{kWidthHigh} * nominal * count;
}

class JetloadDetector final : public SeekThenStepDetector<JetloadDetector> {
public:
    explicit JetloadDetector(ScanEvents* events) : events_(events) {}

    void finish(size_t, uint64_t) override {
        if (phase_ == Phase::kTail) emit();
        phase_ = Phase::kSeek;
    }

private:
    friend class SeekThenStepDetector<JetloadDetector>;

    bool seeking() const { return phase_ == Phase::kSeek; }

    // Pulse by pulse over [n, end), from the register as it stands;
    // returns the pulse that completes the leader and the sync, or `end`.
    // A pulse out of range fills the register with 1 bits, so a match
    // needs the leader and the sync to be whole pulses since.
    uint64_t seek_exact(uint64_t n, uint64_t end) {
        const uint8_t* units = window_->units;
        uint32_t reg = reg_;
        for (; n < end; ++n) {
            reg = reg >> 1 | kCodes.shifted_in[units[n & kMask]];
            if (reg >> kSeekShift == kSeekPattern) break;
        }
        reg_ = reg;
        return n;
    }

    // From pulse `from` on with the register as a seek begins (all 1 bits):
    // its top 20 bits are right from 19 pulses on, and a match never needs
    // what lies before (the leader's 0 bits are the oldest it looks at).
    uint64_t seek_from(uint64_t from, uint64_t first_match, uint64_t end) {
        reg_ = ~0u;
        const uint64_t warm = std::min(first_match, end);
        for (uint64_t n = std::max(from, floor_); n < warm; ++n) {
            reg_ = reg_ >> 1 | kCodes.shifted_in[window_->units[n & kMask]];
        }
        return seek_exact(warm, end);
    }

    // Most of a tape passes here. A leader and sync span 20 pulses, so any
    // match covers a whole group of eight aligned ones, which then reads as
    // a stretch of the pattern: groups are read eight width bytes at a
    // time, and only around one that reads so is every pulse read.
    uint64_t seek(uint64_t n, uint64_t end) {
        const uint64_t start = n;
        // Matches whose leader began before this batch: the register is right.
        uint64_t m = seek_exact(n, std::min(end, start + 32));
        if (m < end && m < start + 32) return m;
        if (m == end) return end;
        for (uint64_t g = start + 24;; g += 8) {
            for (; g + 8 <= end; g += 8) {
                const uint64_t at = g & kMask;
                if (at > PulseWindow::kSize - 8) break;  // the ring wraps: read these pulse by pulse
                uint64_t w;
                std::memcpy(&w, window_->units + at, sizeof w);
                const uint64_t in = bytes_at_least(w, kMinPulse) & ~bytes_at_least(w, kMaxPulse + 1);
                const uint32_t group = gather_high_bits((bytes_at_least(w, kJetloadThreshold) | ~in) & kByteHigh);
                if (kPatternGroups.hit[group] != 0) break;
            }
            if (g + 8 > end) {
                // The last pulses, whose matches no whole group shows yet;
                // the register left right for the next batch.
                const uint64_t tail = end > start + 64 ? end - 64 : start;
                m = seek_from(tail, std::max(tail + 19, start), end);
                return m;
            }
            // A match covering this group ends within its pulses + 19.
            m = seek_from(g > 32 ? g - 32 : 0, std::max(g, start), std::min(end, g + 20));
            if (m < std::min(end, g + 20)) return m;
            if (g + 20 >= end) return end;
        }
    }

    // The block being read at pulse `at` is none: the seek begins again
    // after it.
    void seek_again(uint64_t at) {
        phase_ = Phase::kSeek;
        reg_ = ~0u;
        floor_ = at + 1;
    }

    // Pulse `n` ended the sync: find the leader's first pulse, set the
    // widths from the leader's and the sync's pulses. Returns the pulse to
    // read next.
    uint64_t lock(uint64_t n) {
        const uint64_t sync_first = n - 15;
        uint64_t first = sync_first;
        const auto zero_bit = [&](uint64_t k) { return kCodes.by_units[window_->units[k & kMask]] == 2; };
        while (first > 0 && sync_first - first < kMaxLeader && zero_bit(first - 1)) --first;
        if (sync_first - first >= kMaxLeader) {
            seek_again(n);
            return n + 1;
        }
        sum_[0] = sum_[1] = 0;
        count_[0] = count_[1] = 0;
        for (uint64_t k = first; k <= n; ++k) {
            const uint32_t units = window_->units[k & kMask];
            const int which = kCodes.by_units[units] & 1;
            sum_[which] += units;
            ++count_[which];
        }
        const Pulse& lead = window_->at(first);
        const Pulse& last = window_->at(n);
        start_ = {lead.offset, lead.tape_cycles, static_cast<uint32_t>(sync_first - first), last.offset + 1, 0, 0};
        speed_.width256[0] = static_cast<int32_t>(256 * sum_[0] / count_[0]);
        speed_.width256[1] = static_cast<int32_t>(256 * sum_[1] / count_[1]);
        move_threshold(&speed_);
        last_end_ = place_after(last);
        phase_ = Phase::kBytes;
        value_ = 0;
        bit_count_ = 0;
        begin_start_end_bytes(&bytes_, events_->keep_payloads);
        return n + 1;
    }

    void step(uint64_t n) {
        const Pulse& pulse = window_->at(n);
        const uint32_t units = kCodes.by_units[width_index(pulse)] != 0 ? width_index(pulse) : 0;
        if (phase_ == Phase::kTail) {
            if (units == 0) {
                emit();
                seek_again(n);
            } else if (++tail_ > kMaxTail) {
                seek_again(n);  // the pulses go on: a run inside something else
            } else {
                last_end_ = place_after(pulse);
            }
            return;
        }
        if (units == 0) {
            seek_again(n);  // cut short: nothing shows it was this loader
            return;
        }
        const int which = 256 * static_cast<int32_t>(units) >= speed_.threshold256 ? 1 : 0;
        follow_speed(&speed_, units, which == 1);
        sum_[which] += units;
        ++count_[which];
        value_ = static_cast<uint8_t>(value_ >> 1 | which << 7);
        if (++bit_count_ < 8) return;
        bit_count_ = 0;
        move_threshold(&speed_);
        last_end_ = place_after(pulse);
        switch (take_start_end_byte(&bytes_, value_)) {
            case StartEndByte::kNoSense:
                seek_again(n);
                return;
            case StartEndByte::kLastData:
                phase_ = Phase::kTail;
                tail_ = 0;
                return;
            case StartEndByte::kHeader:
            case StartEndByte::kData:
            case StartEndByte::kAfterData:  // never: the tail follows the data
                return;
        }
    }

    void emit() {
        if (!mean_fits(sum_[0], count_[0], kJetloadZeroPulse) || !mean_fits(sum_[1], count_[1], kJetloadOnePulse)) {
            return;  // another loader's speed
        }
        list_start_end_block(events_, LoaderFamily::kJetload, start_, last_end_, bytes_.header, &bytes_.crc,
                             CheckState::kNone);
    }

    ScanEvents* events_;
    Phase phase_ = Phase::kSeek;
    uint32_t reg_ = ~0u;  // the last 32 bits while seeking, the newest at the top
    uint64_t floor_ = 0;  // where this seek began: no match looks before it

    BlockStart start_;
    // Over the leader, the sync and the bytes: the short and the long
    // pulses' widths added up, and their counts.
    uint64_t sum_[2] = {};
    uint64_t count_[2] = {};
    SpeedThreshold speed_;
    BytePlace last_end_;
    uint8_t value_ = 0;
    uint32_t bit_count_ = 0;
    StartEndBytes bytes_;
    uint32_t tail_ = 0;  // in-range pulses after the data
};

}  // namespace

std::unique_ptr<FamilyDetector> make_jetload_detector(ScanEvents* events) {
    return std::make_unique<JetloadDetector>(events);
}
