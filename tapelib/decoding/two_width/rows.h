// The two-width turbo loaders the scanner names, one row each (the table is
// rows.cpp): what a block looks like on tape. The row is shared
// by the decoder and the encoder, so that a new family is a new row plus
// the file that reads its blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "model/loader_family.h"

inline constexpr size_t kMaxSyncLength = 16;

// What comes before a block's sync: a run of one repeated byte, or a run of
// single bits (then one bit of the other value marks the pilot's end, and
// the sync bytes, if any, follow).
enum class PilotKind : uint8_t { kBytes, kZeroBits, kOneBits };

struct TwoWidthFamily {
    LoaderFamily family = LoaderFamily::kUnknownTurbo;
    const char* name = "";
    // Nominal pulse widths and the loader's threshold, in TAP units (8 cycles).
    uint8_t zero_pulse = 0;
    uint8_t one_pulse = 0;
    uint8_t threshold = 0;
    bool msb_first = true;
    uint8_t pilot_byte = 0;
    // Fewer pilot bytes before the sync are not taken for a pilot. A byte
    // pilot needs at least 4: the seek reads every other group of eight
    // pulses (decoder.cpp).
    uint8_t min_pilot_bytes = 0;
    uint8_t sync[kMaxSyncLength] = {};
    size_t sync_length = 0;
    // Pulses outside [min_pulse, max_pulse] end a block: silence, or a glitch.
    uint8_t min_pulse = 0;
    uint8_t max_pulse = 0;
    // Pilots of single bits: the run is at least min_pilot_bits pulses, each
    // within 3/16 of the bit's nominal width (so that the ROM loader's
    // pilot, a few units off, is not taken for one). The same run after a
    // block is its trailer.
    PilotKind pilot_kind = PilotKind::kBytes;
    uint16_t min_pilot_bits = 0;
};

// A row as one line of the table, in named groups (two_width_row()): the
// widths, the bit order, the pilot, the sync and the pulses a block may
// hold.
struct PulseWidths {
    uint8_t zero = 0;
    uint8_t one = 0;
    uint8_t threshold = 0;
};
enum class BitOrder : uint8_t { kMsbFirst, kLsbFirst };
struct PilotRun {
    PilotKind kind = PilotKind::kBytes;
    uint8_t byte = 0;    // the repeated byte of a byte pilot
    uint16_t least = 0;  // the fewest pilot bytes, or bits, taken for one
};
constexpr PilotRun byte_pilot(uint8_t byte, uint8_t least) { return {PilotKind::kBytes, byte, least}; }
constexpr PilotRun zero_bit_pilot(uint16_t least) { return {PilotKind::kZeroBits, 0, least}; }
constexpr PilotRun one_bit_pilot(uint16_t least) { return {PilotKind::kOneBits, 0, least}; }
struct SyncBytes {
    uint8_t bytes[kMaxSyncLength] = {};
    size_t length = 0;
    constexpr SyncBytes() = default;
    constexpr SyncBytes(std::initializer_list<uint8_t> list) {
        for (uint8_t value : list) bytes[length++] = value;
    }
};
// The sync many loaders write: `first`, `first` - 1, .. $01.
constexpr SyncBytes sync_down_from(uint8_t first) {
    SyncBytes sync{};
    for (uint8_t value = first; value > 0; --value) sync.bytes[sync.length++] = value;
    return sync;
}
// `count` bytes rising from `first`.
constexpr SyncBytes sync_rising(uint8_t first, size_t count) {
    SyncBytes sync{};
    for (size_t i = 0; i < count; ++i) sync.bytes[sync.length++] = static_cast<uint8_t>(first + i);
    return sync;
}
struct PulseRange {
    uint8_t min = 0;
    uint8_t max = 0;
};

constexpr TwoWidthFamily two_width_row(LoaderFamily family, const char* name, PulseWidths widths, BitOrder order,
                                       PilotRun pilot, SyncBytes sync, PulseRange range) {
    TwoWidthFamily row;
    row.family = family;
    row.name = name;
    row.zero_pulse = widths.zero;
    row.one_pulse = widths.one;
    row.threshold = widths.threshold;
    row.msb_first = order == BitOrder::kMsbFirst;
    row.pilot_kind = pilot.kind;
    if (pilot.kind == PilotKind::kBytes) {
        row.pilot_byte = pilot.byte;
        row.min_pilot_bytes = static_cast<uint8_t>(pilot.least);
    } else {
        row.min_pilot_bits = pilot.least;
    }
    for (size_t i = 0; i < sync.length; ++i) row.sync[i] = sync.bytes[i];
    row.sync_length = sync.length;
    row.min_pulse = range.min;
    row.max_pulse = range.max;
    return row;
}

// Turbo Tape 64: $1A for 0, $28 for 1, threshold $21, most significant bit
// first, pilot of $02, sync $09 down to $01.
extern const TwoWidthFamily kTurboTape64;

// Turbo Tape 64's blocks: the byte after the sync is the file type for a
// header block, $00 for a data block.
inline constexpr size_t kTurboHeaderSize = 192;  // bytes after the type byte
inline constexpr size_t kTurboNameOffset = 5;    // in those bytes: start, end, one more byte, name

// Novaload and Novaload Special: $24 for 0, $56 for 1, threshold $3E, least
// significant bit first; a pilot of 0 bits, one 1 bit, then $AA.
extern const TwoWidthFamily kNovaload;

// Ocean/Imagine: the same pulses, a longer pilot of 0 bits and one 1 bit;
// F2 and F3 follow it with $AA, which the format reads as a byte.
extern const TwoWidthFamily kOceanImagine;

// The plug-ins of families/two_width/ (plug_ins.h says what follows their sync).
extern const TwoWidthFamily kFreeload;
extern const TwoWidthFamily kUsGold;
extern const TwoWidthFamily kAceOfAcesRasterload;  // pilot $80, sync $FF
extern const TwoWidthFamily kVirginHiTec;          // pilot $AA, sync $A0
extern const TwoWidthFamily kFirebird;
extern const TwoWidthFamily kOceanNewSlow;  // Ocean New F1 at its slower speed, and Hitload
extern const TwoWidthFamily kMicroloadRow;
extern const TwoWidthFamily kRainbowArtsF1Row;
extern const TwoWidthFamily kRainbowArtsF2Row;
extern const TwoWidthFamily kWildloadRow;
extern const TwoWidthFamily kActionReplayRow;
extern const TwoWidthFamily kAccolade;

// Mega-Save, at one of four speeds (T1 to T4) the boot file sets: a pilot
// of $63 bytes, then the rising run $64 .. $FF, of which the rows' sync
// holds the first kMegaSaveRowSyncBytes.
inline constexpr uint8_t kMegaSavePilotByte = 0x63;
inline constexpr size_t kMegaSaveSpeeds = 4;
inline constexpr size_t kMegaSaveRowSyncBytes = 16;
inline constexpr size_t kMegaSaveRunBytes = 0x100 - 0x64;
extern const TwoWidthFamily kMegaSaveRows[kMegaSaveSpeeds];
