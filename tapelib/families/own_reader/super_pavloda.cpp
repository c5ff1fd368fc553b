#include "families/own_reader/super_pavloda.h"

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

constexpr uint64_t kMask = PulseWindow::kSize - 1;
// A primary's leader pulses at either speed, 10% either way to spare. T1's
// medium pulse can lie among them too: lock() looks for it.
constexpr uint32_t kLeaderLowest = 0x26;
constexpr uint32_t kLeaderAbove = 0x4C;
// Where the speeds part: a leader whose short pulse is below this is T1's.
constexpr int32_t kT2Short256 = 256 * (kSuperPavlodaT1Widths[0] + kSuperPavlodaT2Widths[0]) / 2;
// A leader's speed is measured over its last pulses.
constexpr uint32_t kMeasured = 32;
// Within a chain, pulses that are no leader before the chain is given up:
// a pause and the stray pulses around it are far fewer.
constexpr uint32_t kMaxStrays = 64;
// Pulses looked back at for a leader then (the window holds more).
constexpr uint64_t kLookBack = 2048;

bool in_leader_band(uint32_t units) { return units - kLeaderLowest < kLeaderAbove - kLeaderLowest; }
constexpr uint32_t kPage = kSuperPavlodaPage;

enum class Width : uint8_t { kShort, kMedium, kLong, kNone };

// What a pulse gives in each state: its bits (two: the first in bit 1),
// and whether the state switches after it.
struct PulseBits {
    uint8_t count;
    uint8_t value;
    bool switches;
};
constexpr PulseBits kStateTable[2][3] = {
    {{1, 0b1, false}, {2, 0b00, true}, {2, 0b01, false}},  // state 1: short, medium, long
    {{1, 0b0, false}, {1, 0b1, true}, {2, 0b00, false}},   // state 2
};

enum class Phase : uint8_t {
    kSeek,    // no chain open: waiting for a primary's long leader
    kLeader,  // a chain open: pulse by pulse, waiting for its next sub-block's leader
    kBytes,
};
enum class Part : uint8_t { kSync, kFields, kFieldCheck, kData, kDataCheck };

class SuperPavlodaDetector final : public SeekThenStepDetector<SuperPavlodaDetector> {
public:
    explicit SuperPavlodaDetector(ScanEvents* events) : events_(events) {}

    void finish(size_t, uint64_t) override {
        // Every sub-block is listed as its check byte is read: a chain cut
        // short by the tape's end leaves nothing waiting.
        close_chain();
    }

private:
    friend class SeekThenStepDetector<SuperPavlodaDetector>;

    bool seeking() const { return phase_ == Phase::kSeek; }

    // Most of a tape passes here: runs of leader-wide pulses counted on the
    // width bytes alone. Returns `end`, or the first pulse out of the band
    // after a run long enough for a primary's leader.
    uint64_t seek(uint64_t from, uint64_t end) {
        BandRun r{.lowest = kLeaderLowest, .above = kLeaderAbove, .min_run = kSuperPavlodaMinLeader, .run = run_};
        const Pulse* began = nullptr;
        const uint64_t n = continue_band_run(*window_, from, end, &r, &began);
        if (began != nullptr) run_start_ = {r.first, began->offset, began->tape_cycles};
        run_ = r.run;
        return n;
    }

    // Pulse `n` ended a long run: the leader's medium pulse is the run's
    // last (T1's, within the band) or `n` itself. Returns the pulse to read
    // next.
    uint64_t lock(uint64_t n) {
        const uint32_t run = run_;
        run_ = 0;
        for (uint64_t medium = n - 1; medium <= n; ++medium) {
            int32_t short256 = 0;
            if (!short_pulses_before(medium, &short256)) continue;
            set_speed(short256);
            if (width_of(window_->units[medium & kMask]) != Width::kMedium) continue;
            variant_ = short256 < kT2Short256 ? LoaderFamily::kSuperPavlodaT1 : LoaderFamily::kSuperPavlodaT2;
            begin_bytes(medium == n ? run : run - 1, window_->at(medium));
            return medium + 1;
        }
        return n + 1;
    }

    // The kMeasured pulses before pulse `n` alike, as a leader's are: their
    // mean width in 256ths of a TAP unit.
    bool short_pulses_before(uint64_t n, int32_t* short256) const {
        uint32_t sum = 0;
        for (uint64_t k = n - kMeasured; k < n; ++k) sum += window_->units[k & kMask];
        const int32_t mean256 = static_cast<int32_t>(256 * sum / kMeasured);
        for (uint64_t k = n - kMeasured; k < n; ++k) {
            const int32_t units256 = 256 * static_cast<int32_t>(window_->units[k & kMask]);
            if (units256 * 16 < mean256 * 13 || units256 * 16 > mean256 * 19) return false;
        }
        *short256 = mean256;
        return true;
    }

    // The three widths kept at 2:3:4 of the short one; the thresholds
    // between them where they are to follow.
    void set_speed(int32_t short256) {
        short_medium_.width256[0] = short256;
        short_medium_.width256[1] = short256 * 3 / 2;
        medium_long_.width256[0] = short256 * 3 / 2;
        medium_long_.width256[1] = short256 * 2;
        move_threshold(&short_medium_);
        move_threshold(&medium_long_);
        // Far off every width: silence, or a glitch.
        lowest256_ = short256 * 5 / 8;
        highest256_ = short256 * 5 / 2;
    }

    Width width_of(uint32_t units) const {
        const int32_t units256 = 256 * static_cast<int32_t>(units);
        if (units == 0 || units256 < lowest256_ || units256 > highest256_) return Width::kNone;
        if (units256 < short_medium_.threshold256) return Width::kShort;
        return units256 < medium_long_.threshold256 ? Width::kMedium : Width::kLong;
    }

    void follow(Width width, uint32_t units) {
        if (width == Width::kShort) follow_speed(&short_medium_, units, false);
        if (width == Width::kMedium) {
            follow_speed(&short_medium_, units, true);
            follow_speed(&medium_long_, units, false);
        }
        if (width == Width::kLong) follow_speed(&medium_long_, units, true);
    }

    // The leader that began at run_start_, `leader` pulses long, ended
    // with its medium pulse.
    void begin_bytes(uint32_t leader, const Pulse& medium) {
        start_ = {run_start_.offset, run_start_.tape_cycles, leader, medium.offset + 1, 0, 0};
        phase_ = Phase::kBytes;
        part_ = Part::kSync;
        index_ = 0;
        state_ = 0;
        value_ = 0;
        bit_count_ = 0;
        run_ = 0;
    }

    void step(uint64_t n) {
        at_ = n;
        const Pulse& pulse = window_->at(n);
        const uint32_t units = width_index(pulse);
        const Width width = width_of(units);
        if (phase_ == Phase::kLeader) {
            leader_step(n, width, units);
            return;
        }
        if (width == Width::kNone) {
            give_up();  // cut short
            return;
        }
        follow(width, units);
        const PulseBits bits = kStateTable[state_][static_cast<size_t>(width)];
        if (bits.switches) state_ ^= 1;
        const BytePlace after = place_after(pulse);
        for (uint32_t k = bits.count; k-- > 0;) {
            value_ = static_cast<uint8_t>(uint32_t{value_} << 1 | ((bits.value >> k) & 1u));
            if (++bit_count_ < 8) continue;
            bit_count_ = 0;
            move_threshold(&short_medium_);
            move_threshold(&medium_long_);
            take_byte(value_, after);
            last_byte_end_ = after;
            // A sub-block's end drops what is left of the pulse: the
            // medium pulse written for a lone 0 bit at the end.
            if (phase_ != Phase::kBytes) return;
        }
    }

    // Within a chain: a run of short pulses ended by a medium one begins
    // the next sub-block (or another chain's primary).
    void leader_step(uint64_t n, Width width, uint32_t units) {
        const Pulse& pulse = window_->at(n);
        if (width == Width::kShort) {
            if (run_ == 0) run_start_ = run_start_at(*window_, n);
            follow(width, units);
            // A primary's leader is long: the other widths kept in step.
            if (++run_ % 8 == 0) set_speed(short_medium_.width256[0]);
            return;
        }
        if (width == Width::kMedium && run_ >= kSuperPavlodaMinNextLeader) {
            follow(width, units);
            strays_ = 0;
            // Another chain's primary may come at another speed.
            variant_ = short_medium_.width256[0] < kT2Short256 ? LoaderFamily::kSuperPavlodaT1
                                                               : LoaderFamily::kSuperPavlodaT2;
            begin_bytes(run_, pulse);
            return;
        }
        run_ = 0;
        if (++strays_ > kMaxStrays) seek_from(n);
    }

    // The chain given up at pulse `n`: what it took for strays may be
    // another chain's leader at another speed, begun before. The seek takes
    // on the run of leader-wide pulses that ends here.
    void seek_from(uint64_t n) {
        close_chain();
        uint64_t first = n + 1;
        const uint64_t oldest = n >= kLookBack ? n - kLookBack : 0;
        while (first > oldest + 1 && in_leader_band(window_->units[(first - 1) & kMask])) --first;
        if (first == n + 1) return;
        run_ = static_cast<uint32_t>(n + 1 - first);
        run_start_ = run_start_at(*window_, first);
    }

    void take_byte(uint8_t value, const BytePlace& after) {
        switch (part_) {
            case Part::kSync:
                if (value != kSuperPavlodaSync[index_]) {
                    give_up();
                    return;
                }
                if (++index_ < sizeof kSuperPavlodaSync) return;
                start_.data_offset = after.end_offset;
                part_ = Part::kFields;
                index_ = 0;
                sum_ = 0;
                return;
            case Part::kFields:
                fields_[index_++] = value;
                sum_ += value;
                if (index_ == 2 && value != 0) {
                    secondary_begins();
                } else if (index_ == kSuperPavlodaFieldBytes) {
                    part_ = Part::kFieldCheck;
                }
                return;
            case Part::kFieldCheck:
                if (value != super_pavloda_check(sum_, kSuperPavlodaFieldBytes)) {
                    give_up();  // no sense in the fields: not this loader, or damaged past use
                    return;
                }
                primary_begins();
                return;
            case Part::kData:
                crc_.add(value);
                sum_ += value;
                if (--left_ == 0) part_ = Part::kDataCheck;
                return;
            case Part::kDataCheck:
                sub_block_read(value == super_pavloda_check(sum_, summed_) ? CheckState::kFits : CheckState::kFails,
                               after);
                return;
        }
    }

    void primary_begins() {
        chain_open_ = true;
        chain_family_ = variant_;
        chain_block_ = fields_[0];
        stored_ = fields_[2] | uint32_t{fields_[3]} << 8;
        secondaries_ = fields_[4];
        const uint32_t offset = fields_[5];
        sub_ = 0;
        last_sub_ = 0;
        address_ = stored_ + offset;
        begin_data(kSuperPavlodaPage - offset, 0);
    }

    // Block no. and sub-block no. read: the next of the open chain, else
    // nothing this reader can place.
    void secondary_begins() {
        const uint8_t sub = fields_[1];
        if (!chain_open_ || fields_[0] != chain_block_ || sub <= last_sub_ || sub > secondaries_) {
            give_up();
            return;
        }
        sub_ = sub;
        address_ = stored_ + kPage * sub;
        begin_data(kSuperPavlodaPage, 2);  // the check covers block no. and sub-block no. too
    }

    void begin_data(size_t size, size_t counted) {
        part_ = Part::kData;
        left_ = size;
        summed_ = counted + size;
        if (counted == 0) sum_ = 0;
        crc_.clear();
        crc_.keep_bytes(events_->keep_payloads);
    }

    void sub_block_read(CheckState check, const BytePlace& end, const char* remark = "") {
        TapeBlock block;
        block.family = chain_family_;
        block.kind = BlockKind::kSubBlock;
        block.starts_load = sub_ == 0;
        block.continues_load = sub_ != 0;
        place_block(&block, start_, end);
        block.has_address = true;
        block.start_address = static_cast<uint16_t>(address_);
        take_payload(&block, &crc_);
        block.check = check;
        block.remark = remark;
        // The primary announces the whole chain's span.
        const uint32_t chain_end = stored_ + kPage * (secondaries_ + 1);
        if (sub_ == 0 && chain_end <= 0xFFFF) {
            block.has_range = true;
            block.range_start = block.start_address;
            block.range_end = static_cast<uint16_t>(chain_end);
        }
        events_->claims.push_back({block.offset, block.end_offset});
        add_block(events_, std::move(block));
        last_sub_ = sub_;
        if (last_sub_ >= secondaries_) {
            close_chain();
        } else {
            phase_ = Phase::kLeader;
            run_ = 0;
            strays_ = 0;
        }
    }

    // The bytes made no sub-block: back to the open chain's leaders, or to
    // seeking.
    void give_up() {
        // Data whose place the chain gives, cut short: listed as far as it
        // was read, its check failing.
        if (phase_ == Phase::kBytes && (part_ == Part::kData || part_ == Part::kDataCheck) && crc_.size() > 0) {
            sub_block_read(CheckState::kFails, last_byte_end_, "cut short");
            return;
        }
        run_ = 0;
        if (!chain_open_) {
            phase_ = Phase::kSeek;
            return;
        }
        phase_ = Phase::kLeader;
        if (++strays_ > kMaxStrays) seek_from(at_);
    }

    void close_chain() {
        chain_open_ = false;
        phase_ = Phase::kSeek;
        run_ = 0;
    }

    ScanEvents* events_;
    Phase phase_ = Phase::kSeek;
    uint32_t run_ = 0;  // leader pulses in a row
    RunStart run_start_;
    uint32_t strays_ = 0;  // pulses since a chain's last sub-block that began none
    uint64_t at_ = 0;      // the pulse being read
    BytePlace last_byte_end_;  // where the last whole byte ended

    SpeedThreshold short_medium_;
    SpeedThreshold medium_long_;
    int32_t lowest256_ = 0;
    int32_t highest256_ = 0;
    LoaderFamily variant_ = LoaderFamily::kSuperPavlodaT1;  // by the last primary leader's speed

    BlockStart start_;
    Part part_ = Part::kSync;
    uint32_t state_ = 0;  // 0: state 1, 1: state 2
    uint8_t value_ = 0;
    uint32_t bit_count_ = 0;
    size_t index_ = 0;
    uint8_t fields_[kSuperPavlodaFieldBytes] = {};
    uint32_t sum_ = 0;
    size_t summed_ = 0;  // bytes the check covers
    size_t left_ = 0;    // data bytes still to come
    uint32_t address_ = 0;
    Crc32Buffer crc_;

    bool chain_open_ = false;
    LoaderFamily chain_family_ = LoaderFamily::kSuperPavlodaT1;
    uint8_t chain_block_ = 0;
    uint32_t stored_ = 0;
    uint32_t secondaries_ = 0;
    uint32_t sub_ = 0;
    uint32_t last_sub_ = 0;
};

}  // namespace

std::unique_ptr<FamilyDetector> make_super_pavloda_detector(ScanEvents* events) {
    return std::make_unique<SuperPavlodaDetector>(events);
}
