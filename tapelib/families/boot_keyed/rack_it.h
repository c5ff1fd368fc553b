// Rack-It: a pilot byte, a sync byte, an 8-byte header (data key, bank,
// check, end and start address high byte first, block number), the data
// XOR the data key. The loader's bit order, pilot and sync bytes and the
// check's start value sit in its boot file (a ROM file loading at $0316),
// enciphered with one byte whose deciphering loop the boot carries; only a
// tape whose boot deciphers to them is read as Rack-It. One kind (Marauder,
// Netherworld, Scorpion) has a 7-byte header without the data key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "decoding/code_pattern.h"
#include "decoding/detector.h"
#include "decoding/two_width/rows.h"

struct ScanEvents;

struct RackItParameters {
    uint8_t key = 0;  // the boot's
    bool msb_first = true;
    uint8_t pilot_byte = 0;
    uint8_t sync_byte = 0;
    uint8_t check_start = 0;  // the data check's start value: $00 or $80
    bool seven_byte_header = false;
    // One loader: the same bytes, whatever key the boot was enciphered with.
    bool operator==(const RackItParameters& other) const {
        return msb_first == other.msb_first && pilot_byte == other.pilot_byte && sync_byte == other.sync_byte &&
               check_start == other.check_start && seven_byte_header == other.seven_byte_header;
    }
};

inline constexpr uint16_t kRackItBootAddress = 0x0316;

// The deciphering loop: A from zero page or immediate, XOR $04xx,X, store
// to $0200,X. Only two zero-page places are known, each with its key.
inline constexpr CodePattern kRackItKeyLoop = {{kAnyByte, kAnyByte, 0x5D, kAnyByte, 0x04, 0x9D, 0x00, 0x02}, 8};
inline constexpr uint8_t kRackItLoadZeroPage = 0xA5;
inline constexpr uint8_t kRackItLoadImmediate = 0xA9;
struct RackItZeroPageKey {
    uint8_t place, key;
};
inline constexpr RackItZeroPageKey kRackItZeroPageKeys[] = {{0x79, 0xB4}, {0x7C, 0x24}};

// In the deciphered boot. The opcode after the timer set-up: ROL for most
// significant bit first.
inline constexpr CodePattern kRackItOrderCode = {{0x4E, 0x0D, 0xDD, 0xA9, 0x19, 0x8D, 0x0E, 0xDD, kAnyByte}, 9};
inline constexpr size_t kRackItOrderAt = 8;
inline constexpr uint8_t kRackItRol = 0x26;
inline constexpr CodePattern kRackItPilotSyncCode = {
    {0xC9, kAnyByte, 0xF0, kAnyByte, 0xC9, kAnyByte, 0xD0, kAnyByte}, 8};
inline constexpr size_t kRackItPilotAt = 1;
inline constexpr size_t kRackItSyncAt = 5;
// Present: the check starts at $00, else at $80.
inline constexpr CodePattern kRackItZeroCheckCode = {{0xCA, 0x86, 0xFC}, 3};
// Present: the 7-byte header.
inline constexpr CodePattern kRackItSevenByteCode = {{0x95, 0xF3}, 2};

inline constexpr size_t kRackItHeaderBytes = 8;
inline constexpr size_t kRackItMinPilotBytes = 50;

// False when the boot file is not the loader's: another load address, no
// deciphering loop of a known form, or the order or pilot code missing
// once deciphered. `header` is the ROM header's payload, type byte first.
bool rack_it_parameters(const uint8_t header[192], const std::vector<uint8_t>& boot_data,
                        RackItParameters* parameters);

// The row the decoder reads a tape's blocks with once the boot gave the
// loader's bytes; kRackItWidths alone gives the widths.
extern const TwoWidthFamily kRackItWidths;
TwoWidthFamily rack_it_row(const RackItParameters& parameters);

std::unique_ptr<FamilyDetector> make_rack_it_detector(ScanEvents* events);
