#include "families/own_reader/bleepload.h"

#include <algorithm>
#include <utility>

#include "container/pulse_reader.h"
#include "decoding/band_runs.h"
#include "decoding/block_format.h"
#include "decoding/block_place.h"
#include "decoding/scan_events.h"
#include "decoding/seek_then_step.h"
#include "decoding/speed_threshold.h"
#include "model/crc32.h"
#include "model/tape_block.h"

namespace {

// Pulses outside this range (silence, glitches) break a block; ±10% jitter
// on top of slow drift stays well inside.
constexpr uint32_t kMinPulse = 0x18;
constexpr uint32_t kMaxPulse = 0x7F;
// A chain's head: at least this many 1 bits (about 2040 on tape, the first
// ones often damaged), then its pilot within kLeadOutBits.
constexpr uint32_t kMinLeader = 256;
// A leader's first pulse is looked up in the window once the run is this
// long, from a batch of up to 1024 pulses.
static_assert(PulseWindow::kSize >= 1024 + kMinLeader);
constexpr uint32_t kLeadOutBits = 20 * 8;
// In-range pulses a chain waits for its next block's pilot before giving up.
constexpr uint32_t kChainPatience = 4096;
// A later block's pilot is looked for behind its lock this far at most: the
// window holds that many pulses before every batch.
constexpr uint64_t kLookBack = 128;

// The last 64 bits of a pilot and its sync: pb six times, pb XOR $FF, pb.
constexpr uint64_t pilot_pattern(uint8_t pb) { return 0x0101010101010101ull * pb ^ 0xFF00ull; }

enum class Chain : uint8_t { kNone, kBleepload, kSpecial };
enum class Phase : uint8_t { kSeek, kBytes, kAfterBlock, kTrigger };

class BleeploadDetector final : public SeekThenStepDetector<BleeploadDetector> {
public:
    explicit BleeploadDetector(ScanEvents* events) : events_(events) {
        for (uint32_t units = kMinPulse; units <= kMaxPulse; ++units) in_range_[units] = static_cast<uint8_t>(units);
        nominal_widths();
    }

    void finish(size_t, uint64_t) override {
        if (phase_ == Phase::kBytes) block_broken();
        flush_pending();
    }

private:
    friend class SeekThenStepDetector<BleeploadDetector>;

    // Seeking, with no chain, trailer or leader to follow: the run of 1
    // bits is counted on the width bytes alone.
    bool seeking() const { return quiet_; }

    // The pulse after a run of 1 bits long enough for a leader.
    uint64_t lock(uint64_t n) {
        step(n);
        return n + 1;
    }

    void nominal_widths() {
        set_nominal_speed(&speed_, BleeploadTiming::kZeroPulse, BleeploadTiming::kOnePulse, BleeploadTiming::kThreshold);
    }

    uint32_t bit_of(uint32_t units) const {
        return static_cast<uint32_t>(256 * static_cast<int32_t>(units) > speed_.threshold256);
    }

    void step(uint64_t n) {
        const Pulse& pulse = window_->at(n);
        const uint32_t units = in_range_[width_index(pulse)];
        if (quiet_) {
            // Most of a tape: nothing to follow but a run of 1 bits that
            // may grow into a leader. A break reads as a 0 bit here.
            ones_ = (ones_ + 1) & (0u - bit_of(units));
            if (ones_ == kMinLeader) leader_begins(n);
            return;
        }
        slow_step(pulse, n, units);
        quiet_ = phase_ == Phase::kSeek && lead_out_ == 0 && chain_ == Chain::kNone && !pending_ &&
                 ones_ < kMinLeader;
    }

    // Most of a tape: nothing to follow but a run of 1 bits that may grow
    // into a leader, counted on the width bytes alone (band_runs.h). A
    // break reads as a 0 bit. Returns the pulse after such a run (the
    // run now the leader's), or `end`.
    uint64_t seek(uint64_t from, uint64_t end) {
        BandRun r{.lowest = std::max<uint32_t>(kMinPulse, static_cast<uint32_t>(speed_.threshold256 / 256) + 1),
                  .above = kMaxPulse + 1, .min_run = kMinLeader, .run = ones_};
        const Pulse* began = nullptr;
        const uint64_t n = continue_band_run(*window_, from, end, &r, &began);
        if (began != nullptr) ones_start_ = {r.first, began->offset, began->tape_cycles};
        ones_ = r.run;
        if (ones_ >= kMinLeader) {
            reg_ = ~0ull;
            quiet_ = false;
        }
        return n;
    }

    // A run of 1 bits has grown long enough to be a head's leader: its
    // first pulse is still in the window.
    void leader_begins(uint64_t n) {
        ones_start_ = run_start_at(*window_, n + 1 - kMinLeader);
        reg_ = ~0ull;
        quiet_ = false;
    }

    void slow_step(const Pulse& pulse, uint64_t n, uint32_t units) {
        if (units == 0) {
            pulses_broke();
            return;
        }
        const uint32_t bit = bit_of(units);
        reg_ = reg_ << 1 | bit;
        if (phase_ == Phase::kSeek) {
            seek_pilot(pulse, n, bit);
            return;
        }
        follow_speed(&speed_, units, bit == 1);
        const BytePlace place = place_after(pulse);
        if (phase_ == Phase::kAfterBlock) {
            // Straight after a Bleepload block: $00 where the next pb would
            // be is a trigger; anything else goes on to the next pilot.
            if (++bit_count_ < 8) return;
            bit_count_ = 0;
            move_threshold(&speed_);
            if ((reg_ & 0xFF) == 0) {
                phase_ = Phase::kTrigger;
                index_ = 1;
            } else {
                phase_ = Phase::kSeek;
            }
            return;
        }
        if (++bit_count_ < 8) return;
        bit_count_ = 0;
        move_threshold(&speed_);
        const uint8_t value = static_cast<uint8_t>(reg_);
        if (phase_ == Phase::kTrigger) {
            if (++index_ < kBleeploadTriggerBytes) return;
            trigger_read(place);
            return;
        }
        take_byte(value, place, n);
    }

    void seek_pilot(const Pulse& pulse, uint64_t n, uint32_t bit) {
        if (bit != 0) {
            if (ones_ == 0) ones_start_ = run_start_at(*window_, n);
            ++ones_;
            if (pending_) pending_end_ = place_after(pulse);
        } else {
            flush_pending();
            if (ones_ >= kMinLeader) {
                lead_out_ = kLeadOutBits;
                leader_start_ = ones_start_;
            }
            ones_ = 0;
        }
        if (lead_out_ > 0) {
            --lead_out_;
            const uint8_t pb = static_cast<uint8_t>(reg_);
            if (pb != 0x00 && pb != 0xFF && reg_ == pilot_pattern(pb)) {
                start_block(pulse, n, pb, true);
            }
            return;
        }
        if (chain_ == Chain::kNone) return;
        if (reg_ == pilot_pattern(expect_pb_)) {
            start_block(pulse, n, expect_pb_, false);
        } else if (++chain_wait_ > kChainPatience) {
            drop_chain();
        }
    }

    void drop_chain() {
        chain_ = Chain::kNone;
        nominal_widths();
    }

    // The byte of pulses [first, first + 8) at the current threshold; -1
    // where one of them is out of range.
    int byte_at(uint64_t first) const {
        uint32_t value = 0;
        for (uint64_t m = first; m < first + 8; ++m) {
            const uint32_t units = in_range_[width_index(window_->at(m))];
            if (units == 0) return -1;
            value = value << 1 | bit_of(units);
        }
        return static_cast<int>(value);
    }

    // Pulse n ended a pilot and its sync (pilot_pattern(pb)).
    void start_block(const Pulse& pulse, uint64_t n, uint8_t pb, bool head) {
        RunStart pilot = leader_start_;
        if (head) {
            kind_ = Chain::kNone;  // the first byte tells
        } else {
            // The six pb in the register and as many more before them.
            uint64_t first = n - 63;
            const uint64_t oldest = std::max(n >= kLookBack ? n - kLookBack : 0, chain_floor_);
            while (first >= oldest + 8 && byte_at(first - 8) == pb) first -= 8;
            pilot = run_start_at(*window_, first);
            kind_ = chain_;
        }
        start_ = {pilot.offset, pilot.tape_cycles, static_cast<uint32_t>(n + 1 - pilot.pulse), pulse.offset + 1, 0, 0};
        head_ = head;
        pb_ = pb;
        phase_ = Phase::kBytes;
        lead_out_ = 0;
        bit_count_ = 0;
        index_ = 0;
        xor_ = 0;
        crc_.clear();
        crc_.keep_bytes(events_->keep_payloads);
    }

    size_t data_bytes() const {
        if (kind_ == Chain::kSpecial) return kBleeploadDataBytes;
        return number_ == 0 ? kBleeploadFirstDataBytes : kBleeploadDataBytes;
    }

    void take_data(uint8_t value) {
        xor_ ^= value;
        crc_.add(value);
    }

    void take_byte(uint8_t value, const BytePlace& place, uint64_t n) {
        const size_t i = index_++;
        last_end_ = place;
        if (kind_ == Chain::kNone) kind_ = value == 0 ? Chain::kSpecial : Chain::kBleepload;
        if (kind_ == Chain::kSpecial) {
            take_special_byte(i, value, place, n);
        } else {
            take_bleepload_byte(i, value, n);
        }
    }

    // next pb, block number, load address, data, d, d bytes, XOR, exec.
    void take_bleepload_byte(size_t i, uint8_t value, uint64_t n) {
        switch (i) {
            case 0:
                if (value == 0) {  // no pb to go on with: not one of ours
                    phase_ = Phase::kSeek;
                    drop_chain();
                    return;
                }
                next_pb_ = value;
                return;
            case 1: number_ = value; return;
            case 2: load_ = value; return;
            case 3: load_ = static_cast<uint16_t>(load_ | value << 8); return;
            default: break;
        }
        const size_t after = 4 + data_bytes();
        if (i < after) {
            take_data(value);
            return;
        }
        const size_t j = i - after;
        if (j == 0) {
            dummies_ = value;
            return;
        }
        if (j <= dummies_) return;
        if (j == dummies_ + 1u) {
            check_ = value == xor_ ? CheckState::kFits : CheckState::kFails;
            return;
        }
        if (j == dummies_ + 2u) return;  // exec address, low byte
        emit_block(check_, n);
        chain_ = Chain::kBleepload;
        expect_pb_ = next_pb_;
        chain_wait_ = 0;
        phase_ = Phase::kAfterBlock;
        bit_count_ = 0;
    }

    // block number, load address, chain end, exec, 256 bytes, XOR.
    void take_special_byte(size_t i, uint8_t value, const BytePlace& place, uint64_t n) {
        switch (i) {
            case 0: number_ = value; return;
            case 1: load_ = value; return;
            case 2: load_ = static_cast<uint16_t>(load_ | value << 8); return;
            case 3: chain_end_ = value; return;
            case 4: chain_end_ = static_cast<uint16_t>(chain_end_ | value << 8); return;
            case 5:
            case 6: return;  // exec address
            default: break;
        }
        if (i < 7 + kBleeploadDataBytes) {
            take_data(value);
            return;
        }
        const CheckState check = value == xor_ ? CheckState::kFits : CheckState::kFails;
        phase_ = Phase::kSeek;
        ones_ = 0;
        if (static_cast<uint16_t>(load_ + kBleeploadDataBytes) == chain_end_) {
            // The chain's last: its trailer of 1 bits is part of it.
            pending_block_ = make_block(check);
            pending_ = true;
            pending_end_ = place;
            drop_chain();
            return;
        }
        emit_block(check, n);
        chain_ = Chain::kSpecial;
        expect_pb_ = pb_;
        chain_wait_ = 0;
    }

    // The block read, ending where its last byte did.
    TapeBlock make_block(CheckState check) {
        TapeBlock block;
        block.family = kind_ == Chain::kSpecial ? LoaderFamily::kBleeploadSpecial : LoaderFamily::kBleepload;
        block.kind = kind_ == Chain::kSpecial ? BlockKind::kSubBlock : BlockKind::kBlock;
        block.starts_load = head_;
        block.continues_load = !head_;
        place_block(&block, start_, last_end_);
        block.has_address = true;
        block.start_address = load_;
        take_payload(&block, &crc_);
        block.check = check;
        return block;
    }

    void add(TapeBlock block) {
        events_->claims.push_back({block.offset, block.end_offset});
        add_block(events_, std::move(block));
    }

    void emit_block(CheckState check, uint64_t n) {
        add(make_block(check));
        chain_floor_ = n + 1;
    }

    // A trigger has no pilot of its own: it begins, its data too, where
    // the chain's last block ended (last_end_, the last byte read).
    void trigger_read(const BytePlace& place) {
        TapeBlock block;
        block.family = LoaderFamily::kBleeploadTrigger;
        block.kind = BlockKind::kControl;
        block.continues_load = true;
        const BlockStart start{.offset = last_end_.end_offset,
                               .start_cycles = last_end_.end_cycles,
                               .data_offset = last_end_.end_offset};
        place_block(&block, start, place);
        pending_block_ = std::move(block);
        pending_ = true;
        pending_end_ = place;
        phase_ = Phase::kSeek;
        ones_ = 0;
        drop_chain();
    }

    // Listed once its trailer of 1 bits has gone by.
    void flush_pending() {
        if (!pending_) return;
        pending_ = false;
        pending_block_.end_offset = pending_end_.end_offset;
        pending_block_.end_cycles = pending_end_.end_cycles;
        add(std::move(pending_block_));
    }

    // The pulses stopped making bytes (silence, a stray pulse).
    void pulses_broke() {
        switch (phase_) {
            case Phase::kBytes: block_broken(); break;
            case Phase::kTrigger: drop_chain(); break;  // cut short: not a trigger after all
            case Phase::kAfterBlock:
            case Phase::kSeek: break;
        }
        flush_pending();
        phase_ = Phase::kSeek;
        reg_ = 0;
        ones_ = 0;
        lead_out_ = 0;
    }

    // A block cut short: listed, failing its check, where its address was
    // read; the chain waits for the pb it named.
    void block_broken() {
        phase_ = Phase::kSeek;
        const bool special = kind_ == Chain::kSpecial;
        const size_t address_read = special ? 3 : 4;
        if (index_ < address_read) {
            if (head_) drop_chain();
            return;
        }
        add(make_block(CheckState::kFails));
        chain_ = kind_;
        expect_pb_ = special ? pb_ : next_pb_;
        chain_wait_ = 0;
    }

    ScanEvents* events_;
    uint8_t in_range_[256] = {};
    SpeedThreshold speed_;  // a 0 is the short pulse, a 1 the long

    Phase phase_ = Phase::kSeek;
    bool quiet_ = true;  // seeking, with no chain, trailer or leader to follow
    uint64_t reg_ = 0;  // the last 64 bits (not kept while quiet)
    uint32_t ones_ = 0;  // 1 bits in a row
    RunStart ones_start_;
    uint32_t lead_out_ = 0;  // bits left for a head's pilot after a leader
    RunStart leader_start_;  // of the last run of 1 bits long enough

    Chain chain_ = Chain::kNone;  // the chain whose next block is due
    uint8_t expect_pb_ = 0;
    uint32_t chain_wait_ = 0;
    uint64_t chain_floor_ = 0;  // pulse number after the chain's last block

    // The block being read.
    Chain kind_ = Chain::kNone;
    bool head_ = false;
    uint8_t pb_ = 0;
    BlockStart start_;
    uint32_t bit_count_ = 0;
    size_t index_ = 0;
    uint8_t next_pb_ = 0;
    uint8_t number_ = 0;
    uint16_t load_ = 0;
    uint16_t chain_end_ = 0;
    uint8_t dummies_ = 0;
    uint8_t xor_ = 0;
    CheckState check_ = CheckState::kNone;
    Crc32Buffer crc_;
    BytePlace last_end_;  // where the last whole byte ended

    // A chain's last piece whose trailer of 1 bits is still going by.
    bool pending_ = false;
    TapeBlock pending_block_;
    BytePlace pending_end_;
};

}  // namespace

std::unique_ptr<FamilyDetector> make_bleepload_detector(ScanEvents* events) {
    return std::make_unique<BleeploadDetector>(events);
}
