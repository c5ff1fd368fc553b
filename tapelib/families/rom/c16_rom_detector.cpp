#include "families/rom/c16_rom_detector.h"

#include <vector>

#include "decoding/band_runs.h"
#include "model/crc32.h"
#include "model/petscii.h"
#include "decoding/scan_events.h"
#include "model/tape_block.h"

namespace {

// A leader's short waves, in TAP units, before the block's own limits are
// known: the ROM writes about $35.
constexpr uint32_t kLeaderLowest = 0x28;
constexpr uint32_t kLeaderHighest = 0x4F;
// Fewer leader waves than this are no leader (the repeat's has about 240).
constexpr uint32_t kMinLeaderWaves = 32;
// After a block's closing long wave: the short waves of its trailer.
constexpr uint32_t kTrailerWaves = 194;
constexpr size_t kCountdownLength = 9;
constexpr size_t kShortestCountdown = 4;
constexpr size_t kHeaderBytes = 192;  // type and 191 bytes, before the check byte
constexpr size_t kMaxBytes = kCountdownLength + 0x10000 + 1;
constexpr int kBitWaves = 18;  // eight bits and parity, two waves each

enum class Wave : uint8_t { kShort, kLong, kWord, kOther };
enum class Phase : uint8_t { kLeader, kMarker, kBits, kAfterByte, kClosing };
enum class Copy : uint8_t { kNone, kFirst, kRepeat };

struct Block {
    size_t offset = 0;
    uint64_t start_cycles = 0;
    uint32_t leader_waves = 0;
    size_t markers[kCountdownLength + 1] = {};
    std::vector<uint8_t> bytes;
    bool parity_error = false;
    size_t end_offset = 0;
    uint64_t end_cycles = 0;
};

class C16RomDetector final : public FamilyDetector {
public:
    // No buffer up front: most tapes hold no C16 block, and the bytes grow as read.
    explicit C16RomDetector(ScanEvents* events) : events_(events) {}

    void steps(const PulseWindow& window, uint64_t from, uint64_t end) override {
        uint64_t n = from;
        while (n < end) {
            if (phase_ == Phase::kLeader && !trailer_open_) {
                n = count_leader(window, n, end);
                if (n == end) break;
            }
            step(window.at(n));
            ++n;
        }
    }

    void finish(size_t end_offset, uint64_t end_cycles) override {
        if (phase_ != Phase::kLeader) end_block(end_offset, end_cycles);
        close_trailer(end_offset, end_cycles);
    }

private:
    // Every pulse of every tape passes here while no block is read: runs of
    // leader waves are counted on the width bytes alone (band_runs.h).
    // Returns the pulse that ends a run long enough to be a leader (for
    // step()), or `end`.
    uint64_t count_leader(const PulseWindow& window, uint64_t from, uint64_t end) {
        // One-byte pulses only: eight cycles a unit.
        // A run that has ended leaves its sum behind: a new one counts from nothing.
        BandRun r{.lowest = kLeaderLowest, .above = kLeaderHighest + 1, .min_run = kMinLeaderWaves, .run = run_,
                  .units = run_ == 0 ? 0 : run_sum_ / 8};
        const Pulse* began = nullptr;
        const uint64_t n = continue_band_run(window, from, end, &r, &began);
        if (began != nullptr) {
            run_offset_ = began->offset;
            run_cycles_at_ = began->tape_cycles;
        }
        run_ = r.run;
        run_sum_ = 8 * r.units;
        return n;
    }

    Wave classify(uint32_t cycles) const {
        if (cycles < lowest_ || cycles >= highest_) return Wave::kOther;
        return cycles < short_below_ ? Wave::kShort : cycles < long_below_ ? Wave::kLong : Wave::kWord;
    }

    void step(const Pulse& pulse) {
        switch (phase_) {
            case Phase::kLeader: seek_leader(pulse); return;
            case Phase::kMarker:
                if (classify(pulse.cycles) == Wave::kLong) {
                    phase_ = Phase::kBits;
                    bit_waves_ = 0;
                    bits_ = 0;
                    return;
                }
                break_block(pulse);
                return;
            case Phase::kBits: {
                const Wave wave = classify(pulse.cycles);
                if (bit_waves_ % 2 == 0) {
                    first_half_ = wave;
                    ++bit_waves_;
                    return;
                }
                uint32_t bit = 0;
                if (first_half_ == Wave::kShort && wave == Wave::kLong) {
                    bit = 0;
                } else if (first_half_ == Wave::kLong && wave == Wave::kShort) {
                    bit = 1;
                } else {
                    break_block(pulse);
                    return;
                }
                bits_ |= bit << (bit_waves_ / 2);
                if (++bit_waves_ == kBitWaves) {
                    take_byte();
                    phase_ = Phase::kAfterByte;
                }
                return;
            }
            case Phase::kAfterByte: {
                const Wave wave = classify(pulse.cycles);
                if (wave == Wave::kWord) {
                    if (block_.bytes.size() <= kCountdownLength) block_.markers[block_.bytes.size()] = pulse.offset;
                    phase_ = Phase::kMarker;
                    return;
                }
                if (wave == Wave::kLong) {  // the closing long wave: the block ends after it
                    phase_ = Phase::kClosing;
                    return;
                }
                break_block(pulse);
                return;
            }
            case Phase::kClosing:
                end_block(pulse.offset, pulse.tape_cycles);
                trailer_open_ = true;
                run_ = 0;
                seek_leader(pulse);
                return;
        }
    }

    void take_byte() {
        const uint8_t value = static_cast<uint8_t>(bits_);
        uint32_t ones = bits_ >> 8;
        for (int bit = 0; bit < 8; ++bit) ones += (value >> bit) & 1u;
        if (ones % 2 == 0) block_.parity_error = true;
        if (block_.bytes.size() < kMaxBytes) block_.bytes.push_back(value);
    }

    // A wave that breaks the pattern ends the block there; it may begin the next.
    void break_block(const Pulse& pulse) {
        end_block(pulse.offset, pulse.tape_cycles);
        seek_leader(pulse);
    }

    // The trailer after a block is part of it, up to its own length.
    void close_trailer(size_t offset, uint64_t cycles) {
        if (!trailer_open_) return;
        trailer_open_ = false;
        if (trailer_block_ < events_->blocks.size()) {
            events_->blocks[trailer_block_].end_offset = offset;
            events_->blocks[trailer_block_].end_cycles = cycles;
        }
    }

    void seek_leader(const Pulse& pulse) {
        const uint32_t units = width_index(pulse);
        if (units >= kLeaderLowest && units <= kLeaderHighest) {
            if (run_ == 0) {
                run_offset_ = pulse.offset;
                run_cycles_at_ = pulse.tape_cycles;
                run_sum_ = 0;
            }
            ++run_;
            run_sum_ += pulse.cycles;
            if (trailer_open_ && run_ == kTrailerWaves + 1) {
                close_trailer(pulse.offset, pulse.tape_cycles);
                after_trailer_offset_ = pulse.offset;
                after_trailer_cycles_ = pulse.tape_cycles;
                after_trailer_sum_ = run_sum_ - pulse.cycles;
                trailer_run_ = true;
            }
            return;
        }
        close_trailer(pulse.offset, pulse.tape_cycles);
        const bool after_trailer = trailer_run_ && run_ >= kTrailerWaves + kMinLeaderWaves;
        const uint32_t waves = after_trailer ? run_ - kTrailerWaves : run_;
        const uint64_t sum = after_trailer ? run_sum_ - after_trailer_sum_ : run_sum_;
        trailer_run_ = false;
        const uint32_t run = run_;
        run_ = 0;
        if (run < kMinLeaderWaves) return;
        // The limits the ROM sets from the leader: a long wave from 1.5
        // short waves on, a word from 3.
        const uint64_t mean = sum / waves;
        if (pulse.cycles < 3 * mean || pulse.cycles >= 6 * mean) return;
        lowest_ = static_cast<uint32_t>(mean / 2);
        short_below_ = static_cast<uint32_t>(sum * 3 / (2 * waves));
        long_below_ = static_cast<uint32_t>(mean * 3);
        highest_ = static_cast<uint32_t>(mean * 6);
        block_.offset = after_trailer ? after_trailer_offset_ : run_offset_;
        block_.start_cycles = after_trailer ? after_trailer_cycles_ : run_cycles_at_;
        block_.leader_waves = waves;
        block_.bytes.clear();
        block_.parity_error = false;
        block_.markers[0] = pulse.offset;
        phase_ = Phase::kMarker;
    }

    // The countdown: its length and which copy it announces.
    Copy read_countdown(size_t* length) const {
        const std::vector<uint8_t>& bytes = block_.bytes;
        if (bytes.empty()) return Copy::kNone;
        const uint8_t first = bytes[0];
        const bool first_copy = first > 0x80 && first <= 0x89;
        const bool repeat = first > 0x00 && first <= 0x09;
        if (!first_copy && !repeat) return Copy::kNone;
        *length = first & 0x0F;
        if (*length < kShortestCountdown || bytes.size() < *length) return Copy::kNone;
        for (size_t i = 1; i < *length; ++i) {
            if (bytes[i] != first - i) return Copy::kNone;
        }
        return first_copy ? Copy::kFirst : Copy::kRepeat;
    }

    void end_block(size_t offset, uint64_t cycles) {
        phase_ = Phase::kLeader;
        trailer_block_ = ~size_t{0};
        block_.end_offset = offset;
        block_.end_cycles = cycles;
        size_t sync = 0;
        const Copy copy = read_countdown(&sync);
        if (copy == Copy::kNone) return;
        events_->claims.push_back({block_.offset, offset});
        const std::vector<uint8_t>& bytes = block_.bytes;
        const size_t after = bytes.size() - sync;  // payload and check byte
        if (after < 2) return;
        const uint8_t* payload = bytes.data() + sync;
        uint8_t check = 0;
        for (size_t i = 0; i < after; ++i) check ^= payload[i];
        const bool sound = check == 0 && !block_.parity_error;
        const bool repeat = copy == Copy::kRepeat;
        const uint8_t type = payload[0];
        const bool header_type = type == 1 || type == 3 || type == 4;
        const bool header_sized = after == kHeaderBytes + 1;

        const bool data_due = expected_data_ != 0 && !(repeat && header_repeat_due_);
        const bool whole = after == expected_data_ + 1;
        // Real boot files often hold less than their header says: what the
        // block holds, its check byte fitting, is the data.
        const bool short_sound = sound && after < expected_data_ + 1 && !(header_sized && header_type);
        // A spoilt copy where the data is due is that data, damaged: listed
        // as failing, not dropped, so that the file shows it.
        const bool spoilt = !sound && !(header_sized && header_type);
        if (data_due && (whole || short_sound || spoilt)) {
            TapeBlock block = make_block(sync, sync, after - 1, repeat);
            block.kind = BlockKind::kData;
            block.continues_load = true;
            block.start_address = data_start_;
            block.check = sound ? CheckState::kFits : CheckState::kFails;
            add_block(events_, std::move(block));
            header_repeat_due_ = false;
            if (repeat) expected_data_ = 0;
            return;
        }
        // A data file's block (type 2) and the end-of-tape block (5) have
        // the header's format and name no file.
        const bool record_type = type == 2 || type == 5;
        if (!header_sized || !(header_type || record_type)) return;
        if (repeat && header_repeat_due_) {
            header_repeat_due_ = false;
            TapeBlock block = make_block(sync, sync + 1, kHeaderBytes - 1, true);
            block.kind = taken_kind_;
            block.type = taken_type_;
            block.continues_load = true;
            block.start_address = kC16TapeBuffer;
            block.check = sound ? CheckState::kFits : CheckState::kFails;
            add_block(events_, std::move(block));
            return;
        }
        header_repeat_due_ = false;
        if (!sound) {
            // A spoilt first copy: its repeat may still name the file.
            if (!repeat) spoilt_first_ = true;
            return;
        }
        if (record_type) {
            // The next part of the open file: a data file's, or the file
            // before the end of the tape.
            const bool joins = type == 2 ? data_file_open_ : has_current_;
            TapeBlock block = make_block(sync, sync + 1, kHeaderBytes - 1, repeat);
            block.kind = type == 2 ? BlockKind::kData : BlockKind::kHeader;
            block.starts_load = !joins;
            block.continues_load = joins;
            block.start_address = kC16TapeBuffer;
            block.check = CheckState::kFits;
            block.type = type;
            if (type == 5) data_file_open_ = false;
            spoilt_first_ = false;
            header_repeat_due_ = !repeat;
            taken_type_ = type;
            taken_kind_ = block.kind;
            add_block(events_, std::move(block));
            return;
        }
        // A sound header, first copy or (its first copy spoilt) the repeat.
        TapeBlock block = make_block(sync, sync + 1, kHeaderBytes - 1, repeat);
        block.kind = BlockKind::kHeader;
        block.starts_load = true;
        block.start_address = kC16TapeBuffer;
        block.check = CheckState::kFits;
        block.type = type;
        block.has_range = true;
        block.range_start = static_cast<uint16_t>(payload[1] | payload[2] << 8);
        block.range_end = static_cast<uint16_t>(payload[3] | payload[4] << 8);
        block.has_name = true;
        block.name = tape_name_to_ascii(payload + 5, kTapeNameLength);
        if (repeat && spoilt_first_) {
            events_->problems.push_back("C16 header at " + hex_offset(block.offset) +
                                        ": first copy spoilt; the repeat copy is used");
        }
        spoilt_first_ = false;
        header_repeat_due_ = !repeat;
        has_current_ = true;
        data_file_open_ = type == 4;
        taken_type_ = type;
        taken_kind_ = BlockKind::kHeader;
        data_start_ = block.range_start;
        expected_data_ = type != 4 && block.range_end > block.range_start
                             ? static_cast<size_t>(block.range_end - block.range_start)
                             : 0;
        add_block(events_, std::move(block));
    }

    // The bytes from `from` (at or after the countdown's end, `sync`) on,
    // `size` of them, as one block.
    TapeBlock make_block(size_t sync, size_t from, size_t size, bool repeat) {
        TapeBlock block;
        block.family = LoaderFamily::kC16RomLoader;
        block.repeat = repeat;
        block.offset = block_.offset;
        block.data_offset = block_.markers[sync];
        block.end_offset = block_.end_offset;
        block.start_cycles = block_.start_cycles;
        block.end_cycles = block_.end_cycles;
        block.pilot_pulses = block_.leader_waves;
        block.has_address = true;
        block.size = static_cast<uint32_t>(size);
        block.has_payload = true;
        block.crc32 = crc32_update(0, block_.bytes.data() + from, size);
        if (events_->keep_payloads) {
            const uint8_t* bytes = block_.bytes.data() + from;
            block.payload.assign(bytes, bytes + size);
        }
        trailer_block_ = events_->blocks.size();
        return block;
    }

    ScanEvents* events_;
    Phase phase_ = Phase::kLeader;
    // The run of leader waves: its start, length and cycles.
    uint32_t run_ = 0;
    uint64_t run_sum_ = 0;
    size_t run_offset_ = 0;
    uint64_t run_cycles_at_ = 0;
    // A run that began at a block's end: its first kTrailerWaves are that
    // block's trailer, a leader begins after them.
    bool trailer_open_ = false;
    bool trailer_run_ = false;
    size_t trailer_block_ = ~size_t{0};
    size_t after_trailer_offset_ = 0;
    uint64_t after_trailer_cycles_ = 0;
    uint64_t after_trailer_sum_ = 0;
    // The block's limits, in cycles, set from its leader.
    uint32_t lowest_ = 0, short_below_ = 0, long_below_ = 0, highest_ = 0;
    Block block_;
    Wave first_half_ = Wave::kOther;
    int bit_waves_ = 0;
    uint32_t bits_ = 0;
    // The file being read: the data block its header announced.
    bool header_repeat_due_ = false;
    bool spoilt_first_ = false;
    bool has_current_ = false;     // a header was read
    bool data_file_open_ = false;  // a data file's header, and no other header since
    // The last block in the header's format: its repeat is the same.
    uint8_t taken_type_ = 0;
    BlockKind taken_kind_ = BlockKind::kHeader;
    size_t expected_data_ = 0;
    uint16_t data_start_ = 0;
};

}  // namespace

std::unique_ptr<FamilyDetector> make_c16_rom_detector(ScanEvents* events) {
    return std::make_unique<C16RomDetector>(events);
}
