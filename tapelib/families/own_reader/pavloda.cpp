#include "families/own_reader/pavloda.h"

#include <algorithm>

#include "container/pulse_reader.h"
#include "decoding/block_format.h"
#include "decoding/block_place.h"
#include "decoding/scan_events.h"
#include "decoding/seek_then_step.h"
#include "decoding/speed_threshold.h"
#include "decoding/start_end_bytes.h"
#include "model/tape_block.h"

namespace {

// A pilot pulse lies within 3/16 of the long pulse's width.
constexpr uint32_t kPilotLow = kPavlodaLongPulse - kPavlodaLongPulse * 3 / 16;
constexpr uint32_t kPilotHigh = kPavlodaLongPulse + kPavlodaLongPulse * 3 / 16;
// Pulses outside these widths end a block: silence, or a glitch.
constexpr uint32_t kMinPulse = 0x0C;
constexpr uint32_t kMaxPulse = 0x70;
// The pilot's speed is measured over its last pulses, at most this many.
constexpr uint32_t kSpeedPulses = 256;

constexpr uint64_t kMask = PulseWindow::kSize - 1;

enum class Phase : uint8_t { kSeek, kSync, kBytes, kAfterCheck };

class PavlodaDetector final : public SeekThenStepDetector<PavlodaDetector> {
public:
    explicit PavlodaDetector(ScanEvents* events) : events_(events) {
        for (uint32_t units = kPilotLow; units <= kPilotHigh; ++units) pilot_[units] = 1;
        for (uint32_t units = kMinPulse; units <= kMaxPulse; ++units) in_range_[units] = static_cast<uint8_t>(units);
    }

    void finish(size_t, uint64_t) override {
        pulses_ended();
        seek_again();
    }

private:
    friend class SeekThenStepDetector<PavlodaDetector>;

    bool seeking() const { return phase_ == Phase::kSeek; }

    bool pilot_at(uint64_t n) const { return pilot_[window_->units[n & kMask]] != 0; }

    // Most of a tape passes here. A run long enough for a pilot ends at or
    // after the pulse that would make it kPavlodaMinPilot long: look at that
    // one first, and only where it is a pilot pulse at the ones before it,
    // back to the first that is not. Away from a pilot that is a few
    // lookups per several hundred pulses.
    uint64_t seek(uint64_t n, uint64_t end) {
        while (n < end) {
            if (run_ >= kPavlodaMinPilot) {
                // In a pilot: pulse by pulse, to its end.
                for (; n < end && pilot_at(n); ++n) ++run_;
                return n;
            }
            const uint64_t probe = std::min(n + (kPavlodaMinPilot - run_) - 1, end - 1);
            uint64_t first = probe + 1;  // the pilot pulses in a row that end at the probe
            while (first > n && pilot_at(first - 1)) --first;
            if (first > n) run_ = 0;  // a pulse of [n, probe] broke the run
            if (run_ == 0 && first <= probe) run_start_ = run_start_at(*window_, first);
            run_ += static_cast<uint32_t>(probe + 1 - first);
            n = probe + 1;
        }
        return n;
    }

    void seek_again() {
        phase_ = Phase::kSeek;
        run_ = 0;
    }

    // The pulse after a run of pilot pulses: a short one begins the sync's
    // 1 bit. The widths the block is read with keep their nominal ratio to
    // the pilot's.
    uint64_t lock(uint64_t n) {
        const uint32_t units = in_range_[window_->units[n & kMask]];
        const uint32_t measured = std::min(run_, kSpeedPulses);
        uint32_t sum = 0;
        for (uint64_t k = n - measured; k < n; ++k) sum += window_->units[k & kMask];
        const int32_t long256 = static_cast<int32_t>(256 * sum / measured);
        const int32_t threshold256 = long256 * kPavlodaThreshold / kPavlodaLongPulse;
        if (units == 0 || 256 * static_cast<int32_t>(units) >= threshold256) {
            seek_again();
            return n + 1;
        }
        start_ = {run_start_.offset, run_start_.tape_cycles, run_, 0, 0, 0};
        speed_.width256[0] = long256 * kPavlodaShortPulse / kPavlodaLongPulse;
        speed_.width256[1] = long256;
        speed_.threshold256 = threshold256;
        last_end_ = place_after(window_->at(n));
        phase_ = Phase::kSync;
        return n + 1;
    }

    void step(uint64_t n) {
        const Pulse& pulse = window_->at(n);
        const uint32_t units = in_range_[width_index(pulse)];
        const BytePlace after = place_after(pulse);
        switch (phase_) {
            case Phase::kSeek:
                return;  // never: seek() and lock() read these
            case Phase::kSync:
                // The sync bit's second pulse, of any width.
                if (units == 0) {
                    seek_again();
                    return;
                }
                start_.data_offset = after.end_offset;
                begin_bytes(after);
                return;
            case Phase::kAfterCheck:
                // A check that fails counts only where the block ends here.
                if (units == 0) emit(CheckState::kFails, last_end_);
                seek_again();
                return;
            case Phase::kBytes:
                break;
        }
        if (units == 0) {
            pulses_ended();
            seek_again();
            return;
        }
        if (half_) {
            // A 1 bit's second pulse only re-arms the timer: any width.
            half_ = false;
            take_bit(1, after);
            return;
        }
        const bool is_long = 256 * static_cast<int32_t>(units) >= speed_.threshold256;
        follow_speed(&speed_, units, is_long);
        if (is_long) {
            take_bit(0, after);
        } else {
            half_ = true;
            half_end_ = after;
        }
    }

    void begin_bytes(const BytePlace& after) {
        phase_ = Phase::kBytes;
        last_end_ = after;
        half_ = false;
        value_ = 0;
        bit_count_ = 0;
        sum_ = 0;
        begin_start_end_bytes(&bytes_, events_->keep_payloads);
    }

    void take_bit(uint32_t bit, const BytePlace& after) {
        last_end_ = after;
        value_ = static_cast<uint8_t>(uint32_t{value_} << 1 | bit);
        if (++bit_count_ < 8) return;
        bit_count_ = 0;
        move_threshold(&speed_);
        take_byte(value_);
    }

    void take_byte(uint8_t value) {
        switch (take_start_end_byte(&bytes_, value)) {
            case StartEndByte::kHeader: return;
            case StartEndByte::kNoSense: seek_again(); return;
            case StartEndByte::kData:
            case StartEndByte::kLastData: sum_ += value; return;
            case StartEndByte::kAfterData: break;
        }
        if (value == pavloda_check(sum_, bytes_.size)) {
            emit(CheckState::kFits, last_end_);
            seek_again();
            return;
        }
        phase_ = Phase::kAfterCheck;
    }

    // Silence, a glitch or the tape's end while a block was read: where it
    // comes at the check byte's last bit, that bit is told by what went
    // before (a lone short pulse: a 1 whose second pulse was lost; else a
    // 0 whose pulse was).
    void pulses_ended() {
        if (phase_ == Phase::kAfterCheck) {
            emit(CheckState::kFails, last_end_);
        } else if (phase_ == Phase::kBytes && start_end_data_read(bytes_) && bit_count_ == 7) {
            const uint32_t bit = half_ ? 1 : 0;
            if (half_) last_end_ = half_end_;
            const uint8_t value = static_cast<uint8_t>(uint32_t{value_} << 1 | bit);
            emit(value == pavloda_check(sum_, bytes_.size) ? CheckState::kFits : CheckState::kFails, last_end_);
        }
    }

    void emit(CheckState check, const BytePlace& end) {
        list_start_end_block(events_, LoaderFamily::kPavloda, start_, end, bytes_.header, &bytes_.crc, check);
    }

    ScanEvents* events_;
    uint8_t pilot_[256] = {};     // by width in TAP units: 1 for a pilot pulse
    uint8_t in_range_[256] = {};  // by width: the width, or 0 where it ends a block

    Phase phase_ = Phase::kSeek;
    uint32_t run_ = 0;          // pilot pulses in a row, up to the next pulse to look at
    RunStart run_start_;

    BlockStart start_;
    SpeedThreshold speed_;
    bool half_ = false;         // a 1 bit's first pulse was read
    BytePlace half_end_;        // where it ended
    BytePlace last_end_;        // where the last whole bit ended
    uint8_t value_ = 0;
    uint32_t bit_count_ = 0;
    StartEndBytes bytes_;
    uint32_t sum_ = 0;          // of the data bytes
};

}  // namespace

std::unique_ptr<FamilyDetector> make_pavloda_detector(ScanEvents* events) {
    return std::make_unique<PavlodaDetector>(events);
}
