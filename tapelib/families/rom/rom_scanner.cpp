#include "families/rom/rom_scanner.h"

#include <algorithm>
#include <cstdio>
#include <span>
#include <vector>

#include "decoding/band_runs.h"
#include "families/rom/rom_format.h"
#include "model/crc32.h"
#include "container/pulse_reader.h"
#include "decoding/scan_events.h"

namespace {

// Fewer short pulses in a row than this are not taken for a pilot. Inside a
// block at most two shorts follow each other, and the ROM's shortest pilot,
// the gap before a repeat, has 79.
constexpr size_t kMinPilotPulses = 16;
// Sync, the largest data block and its check byte: the bytes a block keeps.
constexpr size_t kKeptBytes = kSyncLength + 0x10000 + 1;
constexpr size_t kHeaderPayload = kHeaderBlockSize + 1;  // with the check byte
// Where the ROM stores a header: the cassette buffer.
constexpr uint16_t kCassetteBuffer = 0x033C;
constexpr int kPulsesPerByte = 18;  // eight bits and parity, two pulses each, after the marker
// By the classes of a bit's two pulses (short, medium, long, other): the
// bit, or 2 for a pair that is no bit.
constexpr uint32_t kPairBit[16] = {2, 0, 2, 2, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};

enum class Phase : uint8_t { kSeekPilot, kMarker, kBits, kAfterByte };
enum class CopyKind : uint8_t { kUnknown, kFirstCopy, kRepeat };

struct Block {
    size_t pilot_offset = 0;
    uint64_t pilot_cycles = 0;  // tape time at pilot_offset
    uint32_t pilot_pulses = 0;
    uint64_t pilot_span = 0;    // cycles the pilot lasts
    // Offsets of the first bytes' markers: the payload begins after a
    // countdown of up to kSyncLength bytes.
    size_t markers[kSyncLength + 1] = {};
    size_t markers_seen = 0;
    uint8_t all_xor = 0;        // of every byte read, the countdown's included
    // Set when the block ends: its countdown's length and what it says.
    size_t sync = kSyncLength;
    CopyKind copy = CopyKind::kUnknown;
    uint64_t end_cycles = 0;    // tape time where the block's last pulse ends
    size_t end_offset = 0;
    std::vector<uint8_t> kept;  // the bytes, sync included, up to kKeptBytes
    size_t count = 0;           // bytes decoded, sync included
    uint8_t payload_xor = 0;    // XOR of every byte after the countdown: 0 when the check byte fits
    bool parity_error = false;
    bool ended_clean = false;   // closed by the end of data marker
    // Over the countdown's pulses: cycles and counts of the medium and the
    // long ones (what the machine is told from, with the pilot's).
    uint64_t class_cycles[2] = {};
    uint32_t class_count[2] = {};
};

struct Attempt {
    bool active = false;  // the last block was a first copy that gave no header
    size_t pilot_offset = 0;
    bool header = false;  // it was a header, spoilt
    const char* fault = "";
    TapeBlock block;      // as read: listed when its repeat makes it good
};

}  // namespace

struct RomScanner {
    Phase phase = Phase::kSeekPilot;
    size_t run_start = 0;
    uint64_t run_start_cycles = 0;
    size_t run_length = 0;
    Block block;
    PulseClass pair_first = PulseClass::kOther;
    int byte_pulses = 0;
    uint32_t bits = 0;

    Attempt attempt;
    bool awaiting_repeat = false;  // a good first header copy was taken; its repeat is due
    size_t expected_data_payload = 0;  // size of the data block the last header announced, check byte included
    ScanEvents* events = nullptr;
    bool data_file_open = false;  // a data file's header was taken, and no other header since
    // The type byte of the last block in the header's format taken, and
    // what it was to its file: its repeat is the same.
    uint8_t taken_type = 0;
    BlockKind taken_kind = BlockKind::kHeader;
    bool has_current = false;  // a header was taken
    uint16_t current_start = 0;  // its start address
    bool boot_data_fits = false;  // events->boot.data holds a copy whose check fits

    // The short pulses after a block's end marker are its trailer, up to
    // silence or a pilot's end: where that block ended, whether it was a
    // repeat, and the index of its TapeBlock in events->blocks.
    size_t trailer_from = kNoOffset;
    bool trailer_after_repeat = false;
    size_t trailer_block = kNoOffset;
    // Where a pilot that follows a repeat without a gap begins: after the
    // ROM's trailer of kTrailerPulses.
    size_t after_trailer_offset = 0;
    uint64_t after_trailer_cycles = 0;

    static constexpr size_t kNoOffset = ~size_t{0};
};

namespace {

using Scanner = RomScanner;

// Fewer countdown bytes than this are not taken for one: a block that
// begins with $83 $82 $81 is more likely noise than a copy.
constexpr size_t kShortestCountdown = 4;

// The countdown ($89 down to $81 before a first copy, $09 to $01 before a
// repeat) may start late on real tapes, e.g. at $85: its length says where
// the payload begins.
void read_countdown(Block* block) {
    block->copy = CopyKind::kUnknown;
    block->sync = kSyncLength;
    if (block->count == 0) return;
    const uint8_t first = block->kept[0];
    const bool first_copy = first > 0x80 && first <= kFirstSyncStart;
    const bool repeat = first > 0x00 && first <= kRepeatSyncStart;
    if (!first_copy && !repeat) return;
    const size_t length = first & 0x0F;
    if (length < kShortestCountdown || block->count < length) return;
    for (size_t i = 1; i < length; ++i) {
        if (block->kept[i] != first - i) return;
    }
    block->copy = first_copy ? CopyKind::kFirstCopy : CopyKind::kRepeat;
    block->sync = length;
    uint8_t countdown_xor = 0;
    for (size_t i = 0; i < length; ++i) countdown_xor ^= block->kept[i];
    block->payload_xor = block->all_xor ^ countdown_xor;
}

CopyKind copy_kind(const Block& block) { return block.copy; }

// The kept bytes after the countdown: none when the block ended inside it
// (then nothing may be added to the pointer of the kept bytes, which may
// be null).
std::span<const uint8_t> kept_payload(const Block& block) {
    if (block.kept.size() <= block.sync) return {};
    return std::span<const uint8_t>(block.kept).subspan(block.sync);
}

// The block as read: its bytes after the sync, the check byte left out
// when the end marker came. Its kind and check are the caller's.
TapeBlock read_block(const Block& block, size_t payload_size) {
    TapeBlock tape_block;
    tape_block.family = LoaderFamily::kRomLoader;
    tape_block.offset = block.pilot_offset;
    tape_block.data_offset = block.sync < block.markers_seen ? block.markers[block.sync] : block.end_offset;
    tape_block.end_offset = block.end_offset;
    tape_block.start_cycles = block.pilot_cycles;
    tape_block.end_cycles = block.end_cycles;
    tape_block.pilot_pulses = block.pilot_pulses;
    tape_block.pilot_span_cycles = block.pilot_span;
    const auto centiunits = [&](size_t which) {
        const uint32_t count = block.class_count[which];
        return count == 0 ? 0u : static_cast<uint32_t>(block.class_cycles[which] * 100 / (uint64_t{8} * count));
    };
    tape_block.medium_centiunits = centiunits(0);
    tape_block.long_centiunits = centiunits(1);
    tape_block.size = static_cast<uint32_t>(payload_size);
    tape_block.has_payload = block.count > block.sync;
    tape_block.crc32 = crc32_update(0, kept_payload(block).data(), payload_size);
    if (block.copy != CopyKind::kUnknown && block.sync < kSyncLength) {
        char remark[80];
        snprintf(remark, sizeof remark, "its countdown starts late, at $%02X (not $%02X)", block.kept[0],
                 block.copy == CopyKind::kFirstCopy ? kFirstSyncStart : kRepeatSyncStart);
        tape_block.remark = remark;
    }
    return tape_block;
}

// Bytes after the sync that the loader stores: without the check byte.
size_t stored_bytes(const Block& block) {
    if (block.count <= block.sync) return 0;
    const size_t after_sync = std::min(block.count, kKeptBytes) - block.sync;
    return block.ended_clean ? after_sync - 1 : after_sync;
}

void report(Scanner* scanner, size_t offset, const std::string& what) {
    scanner->events->problems.push_back("header at " + hex_offset(offset) + ": " + what);
}

// The attempt found no good repeat: say so if it was a header.
void drop_attempt(Scanner* scanner) {
    if (scanner->attempt.active && scanner->attempt.header) {
        report(scanner, scanner->attempt.pilot_offset,
               std::string("first copy ") + scanner->attempt.fault +
                   ", repeat copy missing or bad; skipped");
    }
    scanner->attempt = Attempt{};
}

// The block's payload bytes too, where the scan keeps them.
void keep_payload(const Scanner* scanner, TapeBlock* block) {
    if (!scanner->events->keep_payloads) return;
    const std::span<const uint8_t> payload = kept_payload(scanner->block).first(block->size);
    block->payload.assign(payload.begin(), payload.end());
}

bool header_format_type(uint8_t type) {
    return type == kBasicProgramType || type == kMachineProgramType || type == kSequentialFileType ||
           type == kSequentialRecordType || type == kEndOfTapeType;
}

// A block in the header's format that names no file: a data file's block
// (joined to that file while it is open) or the end-of-tape block (joined
// to the file before it). *kind: what it is to the file.
bool joins_open_file(const Scanner* scanner, uint8_t type, BlockKind* kind) {
    *kind = type == kSequentialRecordType ? BlockKind::kData : BlockKind::kHeader;
    if (type == kSequentialRecordType) return scanner->data_file_open;
    return type == kEndOfTapeType && scanner->has_current;
}

// A sound copy of a block in the header's format, a data file's blocks and
// the end-of-tape block among them: the next part of the open file.
void take_record(Scanner* scanner, bool repeat, bool starts) {
    const uint8_t type = kept_payload(scanner->block)[0];
    TapeBlock block = read_block(scanner->block, kHeaderBlockSize);
    BlockKind kind = BlockKind::kHeader;
    const bool joins = joins_open_file(scanner, type, &kind);
    block.kind = kind;
    block.repeat = repeat;
    block.starts_load = starts && !joins;
    block.continues_load = !block.starts_load;
    block.has_address = true;
    block.start_address = kCassetteBuffer;
    block.check = CheckState::kFits;
    block.type = type;
    if (type == kEndOfTapeType) {
        scanner->data_file_open = false;
        scanner->expected_data_payload = 0;
    }
    scanner->taken_type = type;
    scanner->taken_kind = kind;
    keep_payload(scanner, &block);
    add_block(scanner->events, std::move(block));
}

// A sound header copy: the block that names the file. `repeat`: it is the
// second copy; `starts`: no first copy of it is listed.
void take_header(Scanner* scanner, bool repeat, bool starts) {
    const uint8_t* payload = kept_payload(scanner->block).data();
    if (payload[0] == kSequentialRecordType || payload[0] == kEndOfTapeType) {
        take_record(scanner, repeat, starts);
        return;
    }
    TapeBlock block = read_block(scanner->block, kHeaderBlockSize);
    block.kind = BlockKind::kHeader;
    block.repeat = repeat;
    block.starts_load = starts;
    block.continues_load = !starts;
    block.has_address = true;
    block.start_address = kCassetteBuffer;
    block.check = CheckState::kFits;
    block.type = payload[0];
    block.has_range = true;
    block.range_start = static_cast<uint16_t>(payload[1] | payload[2] << 8);
    block.range_end = static_cast<uint16_t>(payload[3] | payload[4] << 8);
    block.has_name = true;
    block.name = tape_name_to_ascii(payload + 5, kTapeNameLength);
    scanner->expected_data_payload =
        block.type != kSequentialFileType && block.range_end > block.range_start
            ? static_cast<size_t>(block.range_end - block.range_start) + 1
            : 0;
    scanner->has_current = true;
    scanner->data_file_open = block.type == kSequentialFileType;
    scanner->taken_type = block.type;
    scanner->taken_kind = BlockKind::kHeader;
    scanner->current_start = block.range_start;
    scanner->boot_data_fits = false;
    BootFile& boot = scanner->events->boot;
    boot.has_header = true;
    std::copy(payload, payload + kHeaderBlockSize, boot.header);
    boot.data.clear();
    boot.end_offset = 0;
    keep_payload(scanner, &block);
    add_block(scanner->events, std::move(block));
}

// A header's repeat after a sound first copy (`kind`: the first copy's).
void take_header_repeat(Scanner* scanner, bool sound, BlockKind kind) {
    TapeBlock block = read_block(scanner->block, stored_bytes(scanner->block));
    block.kind = kind;
    block.type = scanner->taken_type;
    block.repeat = true;
    block.continues_load = true;
    block.has_address = true;
    block.start_address = kCassetteBuffer;
    block.check = sound ? CheckState::kFits : CheckState::kFails;
    keep_payload(scanner, &block);
    add_block(scanner->events, std::move(block));
}

// A copy of the data block the current header announced, whole or cut short.
void take_data_copy(Scanner* scanner, bool whole, bool sound, bool repeat) {
    const size_t size = stored_bytes(scanner->block);
    TapeBlock block = read_block(scanner->block, size);
    block.kind = BlockKind::kData;
    block.repeat = repeat;
    block.continues_load = true;
    block.has_address = true;
    block.start_address = scanner->current_start;
    block.check = whole && sound ? CheckState::kFits : CheckState::kFails;
    if (!scanner->boot_data_fits) {
        BootFile& boot = scanner->events->boot;
        const std::span<const uint8_t> payload = kept_payload(scanner->block).first(size);
        boot.data.assign(payload.begin(), payload.end());
        boot.end_offset = scanner->block.end_offset;
        scanner->boot_data_fits = block.check == CheckState::kFits;
    }
    keep_payload(scanner, &block);
    add_block(scanner->events, std::move(block));
}

// The spoilt first copy that an attempt keeps, as read.
TapeBlock spoilt_copy(const Block& block) {
    TapeBlock tape_block = read_block(block, stored_bytes(block));
    tape_block.kind = BlockKind::kHeader;
    tape_block.starts_load = true;
    tape_block.check = CheckState::kFails;
    if (block.copy != CopyKind::kUnknown && block.count > block.sync) {
        tape_block.has_address = true;
        tape_block.start_address = kCassetteBuffer;
    }
    return tape_block;
}

void finish_block(Scanner* scanner) {
    read_countdown(&scanner->block);
    const Block& block = scanner->block;
    if (block.count >= 1) scanner->events->claims.push_back({block.pilot_offset, block.end_offset});
    const CopyKind kind = copy_kind(block);
    const size_t payload_size = kind != CopyKind::kUnknown ? block.count - block.sync : 0;
    const std::span<const uint8_t> payload = kept_payload(block);
    const bool data_sized =
        scanner->expected_data_payload != 0 && payload_size == scanner->expected_data_payload;
    const bool header_like = block.ended_clean && payload_size == kHeaderPayload && header_format_type(payload[0]);
    const bool sound = block.ended_clean && !block.parity_error && block.payload_xor == 0;
    // A first copy cut off early counts as a header when its type byte says
    // so and no header has just announced a data block.
    const bool header_start = !block.ended_clean && payload_size >= 1 &&
                              payload_size <= kHeaderPayload &&
                              scanner->expected_data_payload == 0 &&
                              (payload[0] == kBasicProgramType ||
                               payload[0] == kMachineProgramType ||
                               payload[0] == kSequentialFileType);
    const char* fault = !block.ended_clean   ? "unreadable"
                        : block.parity_error ? "has a parity error"
                                             : "has a bad check byte";
    const bool header_repeat_due = kind == CopyKind::kRepeat && scanner->awaiting_repeat;
    const bool data_due = scanner->has_current && scanner->expected_data_payload != 0 &&
                          kind != CopyKind::kUnknown && !header_repeat_due;
    // Real boot files often hold less than their header announces: the
    // loader stores what the block holds, and the check byte covers that.
    // A sound header in its place is the next file's, not short data.
    const bool short_data = data_due && block.ended_clean && payload_size >= 2 &&
                            payload_size < scanner->expected_data_payload && !(header_like && sound);
    if (data_due) {
        if (data_sized || short_data) {
            take_data_copy(scanner, true, sound, kind == CopyKind::kRepeat);
        } else if (!block.ended_clean && payload_size < scanner->expected_data_payload &&
                   !header_start) {
            take_data_copy(scanner, false, false, kind == CopyKind::kRepeat);
        }
    }

    if (kind == CopyKind::kFirstCopy) {
        scanner->awaiting_repeat = false;
        if (data_sized || short_data) {
            drop_attempt(scanner);
            return;
        }
        if (block.ended_clean) scanner->expected_data_payload = 0;
        drop_attempt(scanner);
        if (header_like && sound) {
            take_header(scanner, false, true);
            scanner->awaiting_repeat = true;
            return;
        }
        scanner->attempt.active = true;
        scanner->attempt.pilot_offset = block.pilot_offset;
        scanner->attempt.header = header_like || header_start;
        scanner->attempt.fault = fault;
        scanner->attempt.block = spoilt_copy(block);
        return;
    }

    if (kind == CopyKind::kRepeat) {
        if (scanner->awaiting_repeat) {
            scanner->awaiting_repeat = false;
            scanner->attempt = Attempt{};  // the first copy was good: nothing is missing
            take_header_repeat(scanner, header_like && sound && payload[0] == scanner->taken_type,
                               scanner->taken_kind);
            return;
        }
        if (data_sized || short_data) {
            scanner->expected_data_payload = 0;
            drop_attempt(scanner);
            return;
        }
        if (header_like && sound) {
            if (scanner->attempt.active) {
                report(scanner, scanner->attempt.pilot_offset,
                       std::string("first copy ") +
                           (scanner->attempt.header ? scanner->attempt.fault : "unreadable") +
                           "; the repeat copy is used");
                // The file begins at the spoilt first copy, named by its
                // repeat; a data file's block or the end of the tape goes
                // on with the open file.
                BlockKind record_kind = BlockKind::kHeader;
                if (joins_open_file(scanner, payload[0], &record_kind)) {
                    scanner->attempt.block.kind = record_kind;
                    scanner->attempt.block.starts_load = false;
                    scanner->attempt.block.continues_load = true;
                }
                add_block(scanner->events, std::move(scanner->attempt.block));
                scanner->attempt = Attempt{};
                take_header(scanner, true, false);
            } else {
                report(scanner, block.pilot_offset, "no first copy; the repeat copy is used");
                take_header(scanner, true, true);
            }
            return;
        }
        if (header_like) {
            if (scanner->attempt.active) {
                report(scanner, scanner->attempt.pilot_offset,
                       std::string("first copy ") +
                           (scanner->attempt.header ? scanner->attempt.fault : "unreadable") +
                           ", repeat copy " + fault + "; skipped");
            } else {
                report(scanner, block.pilot_offset,
                       std::string("repeat copy ") + fault + " and no first copy; skipped");
            }
            scanner->attempt = Attempt{};
            return;
        }
        drop_attempt(scanner);
        return;
    }

    // No countdown: noise, or a copy spoilt before its data began.
    drop_attempt(scanner);
    scanner->attempt.active = true;
    scanner->attempt.pilot_offset = block.pilot_offset;
    scanner->attempt.header = false;
    scanner->attempt.block = spoilt_copy(block);
}

// Without branches: on a turbo tape short pulses and others alternate at
// random, and every pulse passes here.
inline void count_pilot_pulse(Scanner* scanner, const Pulse& pulse, PulseClass kind) {
    const size_t counted = kind == PulseClass::kShort ? 1 : 0;
    const size_t first = counted & (scanner->run_length == 0 ? 1 : 0);
    const size_t mask = size_t{0} - first;
    const uint64_t mask64 = uint64_t{0} - first;
    scanner->run_start = (pulse.offset & mask) | (scanner->run_start & ~mask);
    scanner->run_start_cycles = (pulse.tape_cycles & mask64) | (scanner->run_start_cycles & ~mask64);
    scanner->run_length = (scanner->run_length + 1) * counted;
    if (scanner->run_length == kTrailerPulses + 1) [[unlikely]] {
        scanner->after_trailer_offset = pulse.offset;
        scanner->after_trailer_cycles = pulse.tape_cycles;
    }
}

// The short pulses after the last block ended before `end`: its trailer.
void end_trailer(Scanner* scanner, size_t end) {
    if (scanner->trailer_block != Scanner::kNoOffset) {
        scanner->events->blocks[scanner->trailer_block].end_offset = end;
    }
    scanner->trailer_from = Scanner::kNoOffset;
}

inline bool in_trailer(const Scanner* scanner) {
    return scanner->run_length > 0 && scanner->run_start == scanner->trailer_from;
}

void seek_pilot(Scanner* scanner, const Pulse& pulse, PulseClass kind) {
    if (kind == PulseClass::kLong && scanner->run_length >= kMinPilotPulses) {
        // A pilot right after a repeat's end marker begins after its trailer.
        if (in_trailer(scanner) && scanner->trailer_after_repeat &&
            scanner->run_length >= kTrailerPulses + kMinPilotPulses) {
            end_trailer(scanner, scanner->after_trailer_offset);
            scanner->run_start = scanner->after_trailer_offset;
            scanner->run_start_cycles = scanner->after_trailer_cycles;
            scanner->run_length -= kTrailerPulses;
        }
        scanner->trailer_from = Scanner::kNoOffset;
        Block& block = scanner->block;
        block.count = 0;
        block.payload_xor = 0;
        block.all_xor = 0;
        block.parity_error = false;
        block.ended_clean = false;
        block.class_cycles[0] = block.class_cycles[1] = 0;
        block.class_count[0] = block.class_count[1] = 0;
        block.kept.clear();
        block.pilot_offset = scanner->run_start;
        block.pilot_cycles = scanner->run_start_cycles;
        block.pilot_pulses = static_cast<uint32_t>(scanner->run_length);
        block.pilot_span = pulse.tape_cycles - scanner->run_start_cycles;
        block.markers[0] = pulse.offset;
        block.markers_seen = 1;
        scanner->phase = Phase::kMarker;
        scanner->run_length = 0;
        return;
    }
    if (kind != PulseClass::kShort && in_trailer(scanner)) end_trailer(scanner, pulse.offset);
    count_pilot_pulse(scanner, pulse, kind);
}

// Ends the block without its end marker and looks at the pulse afresh.
void break_block(Scanner* scanner, const Pulse& pulse, PulseClass kind) {
    scanner->block.end_cycles = pulse.tape_cycles;
    scanner->block.end_offset = pulse.offset;
    finish_block(scanner);
    scanner->phase = Phase::kSeekPilot;
    scanner->run_length = 0;
    seek_pilot(scanner, pulse, kind);
}

void take_byte(Scanner* scanner) {
    Block& block = scanner->block;
    const uint8_t value = static_cast<uint8_t>(scanner->bits);
    const uint32_t parity = scanner->bits >> 8;
    uint32_t expected = 1;
    for (int bit = 0; bit < 8; ++bit) expected ^= (value >> bit) & 1u;
    if (parity != expected) block.parity_error = true;
    if (block.count < kKeptBytes) block.kept.push_back(value);
    block.all_xor ^= value;
    ++block.count;
}

// Every pulse of a block passes here: kept inside the caller's loop.
[[gnu::always_inline]] inline void step(Scanner* scanner, const Pulse& pulse) {
    const PulseClass kind = classify_pulse(pulse.cycles);
    if (scanner->phase != Phase::kSeekPilot && scanner->block.count < kSyncLength &&
        (kind == PulseClass::kMedium || kind == PulseClass::kLong)) [[unlikely]] {
        const size_t which = kind == PulseClass::kLong ? 1 : 0;
        scanner->block.class_cycles[which] += pulse.cycles;
        ++scanner->block.class_count[which];
    }
    switch (scanner->phase) {
        case Phase::kSeekPilot:
            seek_pilot(scanner, pulse, kind);
            return;
        case Phase::kMarker:
            if (kind == PulseClass::kMedium) {
                scanner->phase = Phase::kBits;
                scanner->byte_pulses = 0;
                scanner->bits = 0;
                return;
            }
            // (long, short) ends the data; anything else spoils the block.
            scanner->block.ended_clean = kind == PulseClass::kShort;
            scanner->block.end_cycles = pulse.tape_cycles + (scanner->block.ended_clean ? pulse.cycles : 0);
            scanner->block.end_offset = pulse.offset + (scanner->block.ended_clean ? 1 : 0);
            {
                const size_t blocks_before = scanner->events->blocks.size();
                finish_block(scanner);
                const std::vector<TapeBlock>& blocks = scanner->events->blocks;
                scanner->trailer_from = scanner->block.ended_clean ? scanner->block.end_offset : Scanner::kNoOffset;
                scanner->trailer_after_repeat = copy_kind(scanner->block) == CopyKind::kRepeat;
                scanner->trailer_block = blocks.size() > blocks_before && blocks.back().offset == scanner->block.pilot_offset
                                             ? blocks.size() - 1
                                             : Scanner::kNoOffset;
            }
            scanner->phase = Phase::kSeekPilot;
            scanner->run_length = 0;
            return;
        case Phase::kBits: {
            if (scanner->byte_pulses % 2 == 0) {
                scanner->pair_first = kind;
                ++scanner->byte_pulses;
                return;
            }
            // (short, medium) is 0, (medium, short) 1, any other pair breaks
            // the block; looked up, as the bits of data come at random.
            const uint32_t bit = kPairBit[static_cast<size_t>(scanner->pair_first) * 4 +
                                          static_cast<size_t>(kind)];
            if (bit > 1) {
                break_block(scanner, pulse, kind);
                return;
            }
            scanner->bits |= bit << (scanner->byte_pulses / 2);
            ++scanner->byte_pulses;
            if (scanner->byte_pulses == kPulsesPerByte) {
                take_byte(scanner);
                scanner->phase = Phase::kAfterByte;
            }
            return;
        }
        case Phase::kAfterByte:
            if (kind == PulseClass::kLong) {
                Block& block = scanner->block;
                if (block.count <= kSyncLength) {
                    block.markers[block.count] = pulse.offset;
                    block.markers_seen = block.count + 1;
                }
                scanner->phase = Phase::kMarker;
                return;
            }
            break_block(scanner, pulse, kind);
            return;
    }
}

}  // namespace

namespace {

// Seeking a pilot outside a trailer: runs of short pulses counted on the
// width bytes alone (band_runs.h), up to a pulse that may begin a block
// after a run long enough for a pilot, or a long count, which the caller
// classifies by its length. Returns that pulse, or `end`.
uint64_t count_short_runs(RomScanner* scanner, const PulseWindow& window, uint64_t from, uint64_t end) {
    // PulseClass::kShort's widths (pulse_reader.h).
    BandRun r{.lowest = 0x24, .above = 0x37, .min_run = kMinPilotPulses,
              .run = static_cast<uint32_t>(scanner->run_length), .stop_at_long_counts = true};
    const Pulse* began = nullptr;
    const uint64_t n = continue_band_run(window, from, end, &r, &began);
    if (began != nullptr) {
        scanner->run_start = began->offset;
        scanner->run_start_cycles = began->tape_cycles;
    }
    scanner->run_length = r.run;
    return n;
}

void scanner_steps(RomScanner* scanner, const PulseWindow& window, uint64_t from, uint64_t end) {
    uint64_t n = from;
    while (n < end) {
        // Not where a trailer may run: from the pulse after a block's end
        // marker on, for as long as short pulses follow.
        if (scanner->phase == Phase::kSeekPilot && !in_trailer(scanner) &&
            (scanner->trailer_from == Scanner::kNoOffset || window.at(n).offset > scanner->trailer_from)) {
            n = count_short_runs(scanner, window, n, end);
            if (n == end) break;
        }
        const Pulse& pulse = window.at(n++);
        const PulseClass kind = classify_pulse(pulse.cycles);
        if (scanner->phase == Phase::kSeekPilot && kind != PulseClass::kLong) {
            // A run of short pulses after a block's end marker ends: its
            // trailer.
            if ((scanner->run_length > 0) & (kind != PulseClass::kShort) &
                (scanner->run_start == scanner->trailer_from)) [[unlikely]] {
                end_trailer(scanner, pulse.offset);
            }
            count_pilot_pulse(scanner, pulse, kind);  // the common case, kept inline
        } else {
            step(scanner, pulse);
        }
    }
}

void scanner_finish(RomScanner* scanner, size_t end_offset, uint64_t end_cycles) {
    if (scanner->phase != Phase::kSeekPilot) {
        scanner->block.end_cycles = end_cycles;
        scanner->block.end_offset = end_offset;
        finish_block(scanner);
    } else if (in_trailer(scanner)) {
        end_trailer(scanner, end_offset);
    }
    drop_attempt(scanner);
    scanner->phase = Phase::kSeekPilot;
}

class RomDetector final : public FamilyDetector {
public:
    explicit RomDetector(ScanEvents* events) {
        scanner_.events = events;
        scanner_.block.kept.reserve(kKeptBytes);
    }
    void steps(const PulseWindow& window, uint64_t from, uint64_t end) override {
        scanner_steps(&scanner_, window, from, end);
    }
    void finish(size_t end_offset, uint64_t end_cycles) override {
        scanner_finish(&scanner_, end_offset, end_cycles);
    }

private:
    RomScanner scanner_;
};

}  // namespace

std::unique_ptr<FamilyDetector> make_rom_detector(ScanEvents* events) {
    return std::make_unique<RomDetector>(events);
}
