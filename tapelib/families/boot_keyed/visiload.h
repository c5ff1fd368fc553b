// Visiload: bytes of 8 data bits after extra bits (always 1), in chains of
// blocks with no pilot between them: extra header bytes, end and start
// address (high byte first), the data. Its pulse widths, bit order, bits
// per byte and extra header bytes come from the boot file's code (a data
// block of $121 bytes), and blocks loading into the loader itself at
// $0347, $034B, $03A4 and $03BB change them for the blocks after. No
// check: only a tape whose boot file carries the loader's code is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "decoding/code_pattern.h"
#include "decoding/detector.h"
#include "decoding/framed_bits.h"

struct ScanEvents;

// How the loader reads a byte and a block's header, as set by the boot
// file and changed by the blocks that load into the loader.
struct VisiloadFraming {
    bool msb_first = true;
    uint8_t bits_per_byte = 9;  // 8 data bits after bits_per_byte - 8 extra bits
    uint8_t extra_header_bytes = 0;
};

// The loader's timer value picks one of seven speeds.
struct VisiloadType {
    const char* name;
    uint16_t threshold_cycles;
    BitTiming timing;
};
inline constexpr VisiloadType kVisiloadTypes[] = {
    {"T1", 0x1B6, {0x25, 0x48, 0x37}}, {"T2", 0x1E6, {0x25, 0x4B, 0x3D}}, {"T3", 0x1F8, {0x25, 0x54, 0x3F}},
    {"T4", 0x243, {0x30, 0x5D, 0x48}}, {"T5", 0x291, {0x37, 0x6B, 0x52}}, {"T6", 0x159, {0x1C, 0x37, 0x2B}},
    {"T7", 0x222, {0x2D, 0x5A, 0x44}},
};
inline constexpr size_t kVisiloadTypeCount = sizeof kVisiloadTypes / sizeof kVisiloadTypes[0];

inline constexpr size_t kVisiloadBootBytes = 0x121;
inline constexpr uint8_t kVisiloadRol = 0x26;  // the bit-order byte for most significant bit first
inline constexpr uint8_t kVisiloadRor = 0x66;
inline constexpr uint8_t kVisiloadPilotByte = 0x00;
inline constexpr uint8_t kVisiloadSyncByte = 0x16;
inline constexpr size_t kVisiloadMinPilotBytes = 100;
inline constexpr size_t kVisiloadAddressBytes = 4;  // end (hi, lo), start (hi, lo)
// The loader's header count holds the header's bytes less one: the
// addresses' four and the extra ones.
inline constexpr uint8_t kVisiloadHeaderCountBase = 3;
inline constexpr uint8_t kVisiloadMaxBitsPerByte = 16;
inline constexpr uint8_t kVisiloadMaxExtraHeaderBytes = 32;

// Where in the loader the blocks that change the framing load; their first
// data byte is the new value.
inline constexpr uint16_t kVisiloadOrderAddress = 0x0347;   // kVisiloadRol: most significant bit first
inline constexpr uint16_t kVisiloadBitsAddress = 0x034B;    // bits per byte
inline constexpr uint16_t kVisiloadHeaderAddress = 0x03A4;  // extra header bytes + 3
inline constexpr uint16_t kVisiloadResyncAddress = 0x03BB;  // the next block comes after a pilot and sync

// The code patterns in the boot data, and the places of the values read.
inline constexpr CodePattern kVisiloadOrderPattern = {
    {0xAD, 0x0D, 0xDD, 0x4A, 0x2C, 0x0D, 0xDC, kAnyByte, 0xFC, 0x60, 0xA2, kAnyByte}, 12};  // order at 7, bits at 11
inline constexpr CodePattern kVisiloadHeaderPattern = {
    {0xA0, kAnyByte, 0x20, kAnyByte, 0x03, 0x99, 0xAC, 0x00, 0x88, 0x10, 0xF7}, 11};  // header count at 1
inline constexpr CodePattern kVisiloadTimerPattern = {
    {0xA9, kAnyByte, 0x8D, 0x04, 0xDD, 0xA9, kAnyByte, 0x8D, 0x05, 0xDD}, 10};  // timer low at 1, high at 6

// What a block that loads into the loader does to the blocks after it.
enum class VisiloadChange : uint8_t {
    kNone,        // it loads elsewhere
    kFraming,     // the framing changed
    kResync,      // the next block comes after a pilot and sync
    kUnreadable,  // a value the loader cannot read with: the framing as it was
};
// What a block at `address` whose first data byte is `first` does to `framing`.
VisiloadChange visiload_block_change(uint16_t address, uint8_t first, VisiloadFraming* framing);

struct VisiloadParameters {
    size_t type = 0;  // index into kVisiloadTypes
    VisiloadFraming framing;
};

// False when the boot data is not the loader's: another size, a pattern
// missing, a timer value of no type, a framing the loader cannot read.
bool visiload_parameters(const std::vector<uint8_t>& boot_data, VisiloadParameters* parameters);

std::unique_ptr<FamilyDetector> make_visiload_detector(ScanEvents* events);
