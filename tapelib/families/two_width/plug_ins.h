// The plug-ins of the two-width decoder whose header is no more than their
// detector: what each family writes after its sync (its row, with the
// widths, pilot and sync, is in decoding/two_width/rows.h), and the
// function that makes its detector. The families with tables of their own
// (Freeload and its clones, Ocean New, Turbo Tape 64's look-alikes) have
// their own headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "decoding/detector.h"
#include "decoding/two_width/rows.h"

struct ScanEvents;

// Turbo Tape 64's files: a header block (type, start and end address, one
// more byte, the name, blanks) and the data block after it (the data, then
// the XOR of the data as check byte). Each is a block of its own; the
// data block continues its header's load. A header that makes no sense is
// an unnamed header block, and the data after it a block of its own.
// Blocks after the same pilot and sync that are neither (no header type,
// no $20 fill, no header before a $00) are read to their end and handed
// to the look-alikes' reading (turbo_tape64_lookalikes.h).
std::unique_ptr<FamilyDetector> make_turbo_tape64_detector(ScanEvents* events);

// Microload and Rainbow Arts F1/F2: pulses of about $1C (Microload) or $19
// (Rainbow Arts) for 0 and $36 for 1, threshold $2A, least significant bit
// first, a pilot of $A0 bytes and the sync $0A .. $01 ($0B .. $01 for
// Rainbow Arts F2). After the sync:
//
// | family          | after the sync                                | check        |
// |-----------------|-----------------------------------------------|--------------|
// | Microload       | start, -size, data, check                     | XOR of data  |
// | Rainbow Arts F1 | block number, start, -size, data, check       | XOR of data  |
// | Rainbow Arts F2 | name (3 bytes), start, -size, data, check     | XOR of data  |
//
// ("-size": $10000 - size.) Each block is read to its end and taken on its
// check where the block ends where its size says (a failing check is listed
// as such only then); anything else is left to the unknown-loader finder.
std::unique_ptr<FamilyDetector> make_microload_detector(ScanEvents* events);
std::unique_ptr<FamilyDetector> make_rainbow_arts_f2_detector(ScanEvents* events);

// Wildload: $30 for 0, $47 for 1, threshold $3C, least significant bit
// first, a pilot of $A0 bytes and the sync $0A .. $01 (Microload's, at
// other widths). After the sync a chain of sub-blocks with no pilot
// between them:
//
//   end (the highest address, where the first data byte goes), size,
//   one byte the loader skips, `size` data bytes sent from the highest
//   address down, each XOR the low byte of its own address, then the XOR
//   of the deciphered bytes.
//
// A stop block (end 0, size 0: five bytes, then a byte of only 7 pulses,
// sometimes a few stray pulses after) ends the chain. One block per
// sub-block, its payload the deciphered bytes from the lowest address up;
// the stop block carries none. Only the chain's head begins a load.
inline constexpr size_t kWildloadHeaderBytes = 5;  // end, size, the skipped byte
inline constexpr uint32_t kWildloadStopLastPulses = 7;

std::unique_ptr<FamilyDetector> make_wildload_detector(ScanEvents* events);

// Action Replay's tape saves: $23 for 0, $53 for 1, threshold $3A, least
// significant bit first; a pilot of 1 bits, one 0 bit, the sync $52 $42,
// then an 8-byte header:
//
//   $10000 - size (high, low), start (high, low), XOR of the data,
//   one unused byte, the speed, one unused byte
//
// and the data straight after it, no pilot between: at the same widths
// for speed $D0, at $13 / $2B (threshold $22) for speed $11. Two blocks:
// the header (no payload; the check of the load is its XOR against the
// data) and the data, which carries on the header's load.
inline constexpr size_t kActionReplayHeaderBytes = 8;
inline constexpr uint8_t kActionReplaySlow = 0xD0;  // speed byte: the data at the header's widths
inline constexpr uint8_t kActionReplayFast = 0x11;  // speed byte: the data at the widths below
inline constexpr uint8_t kActionReplayFastZero = 0x13;
inline constexpr uint8_t kActionReplayFastOne = 0x2B;
inline constexpr uint8_t kActionReplayFastThreshold = 0x22;

std::unique_ptr<FamilyDetector> make_action_replay_detector(ScanEvents* events);

// Accolade's files: $29 for 0, $4A for 1, threshold $3D, most significant
// bit first; a short pilot of $0F, sync $AA, a 21-byte header (name of 16
// bytes padded with $00, start, size, the XOR of those 20 bytes), then the
// data in pieces of 256 bytes (the last shorter), each followed by the XOR
// of its bytes, and a $00 trailer. One block per file, named; the header's
// XOR must fit for a block to be taken for Accolade at all.
inline constexpr size_t kAccoladeHeaderBytes = 21;  // name 16, start 2, size 2, XOR
inline constexpr size_t kAccoladePieceBytes = 256;
inline constexpr size_t kAccoladePilotBytes = 8;

std::unique_ptr<FamilyDetector> make_accolade_detector(ScanEvents* events);

// Mega-Save (the Cauldron, Hewson and Rainbird mastering loader): most
// significant bit first, at one of four speeds the boot file sets:
//
// | speed | 0 / 1 / threshold |
// |-------|-------------------|
// | T1    | $1A / $28 / $20   |
// | T2    | $26 / $36 / $2D   |
// | T3    | $36 / $47 / $3E   |
// | T4    | $56 / $A9 / $6B   |
//
// A block: a lead-in of $20 bytes (optional, any number), a pilot of $63
// bytes, the rising run $64, $65 .. $FF, one non-zero byte, a 10-byte
// header (start, end exclusive, exec, two flags, two bytes), the data, the
// XOR of the data. Which speed a tape uses is one byte of its boot header
// that is not known for sure, so every speed has its decoder. Every block
// is a load of its own.
inline constexpr uint8_t kMegaSaveLeadInByte = 0x20;
inline constexpr size_t kMegaSaveHeaderBytes = 10;

// One detector, a decoder for each speed.
std::unique_ptr<FamilyDetector> make_mega_save_detector(ScanEvents* events);
