// Cyberload, read stage by stage as its loaders load one another. The
// first stage (F1): a chain of files after one pilot and sync,
// most significant bit first. After the sync each file is an offset byte
// (8 pulses), then its data bytes of 9 pulses each: 8 bits and a 1 (the
// byte whose ninth bit is 0 is no data and ends the file), then one bit,
// 1 where another file follows. The last file ends with one more byte.
// A file loads from the end of the one before plus its offset. The loader's
// threshold, pilot and sync bytes sit enciphered in the boot file's ROM
// header; only a tape whose boot file bears the loader's name and whose
// header deciphers to a known speed is read. No check.
//
// The F1 file at $0002 (loader 2) names the F2 stage's speed, pilot, sync
// and keys (cyberload_loaders.h). An F2 file: start and size (each byte
// XOR key 1), the data (each XOR key 2), a closing $00. The first F2 file
// (loader 3) names the F3 stage's parameters, the second (loader 4) the F4
// stage's. An F3 sub-block: a short pilot, the sync, 8 header bytes (start,
// size with 0 for 256, check, 4 for the loader), the data; all bytes XOR to
// 0. An F4 file: a short pilot, one of several syncs, a header whose form
// the first F4 file's checks choose for the whole tape (name, start, size,
// check; with a threshold and a $00; with a flag byte before as well),
// then the data in pieces of 256, each followed by its XOR, and a $00.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "decoding/detector.h"
#include "decoding/framed_bits.h"

struct ScanEvents;

// The header's spare area, from its last byte down to this one, is
// enciphered: each byte XOR the deciphered byte above it, the first with
// kCyberloadKey.
inline constexpr size_t kCyberloadCipherFrom = 21;
inline constexpr uint8_t kCyberloadKey = 3;
// Places of the parameters in the deciphered header (type byte at 0).
inline constexpr size_t kCyberloadThresholdHigh = 33;
inline constexpr size_t kCyberloadThresholdLow = 28;
inline constexpr size_t kCyberloadPilotAt = 47;
inline constexpr size_t kCyberloadSyncAt = 58;
// "CYBER" in screen codes, in the boot program or its header.
inline constexpr uint8_t kCyberloadSignature[] = {0x03, 0x19, 0x02, 0x05, 0x12};

// The pulse widths the loader's threshold (in TAP units) goes with.
struct CyberloadSpeed {
    uint8_t lowest_threshold, highest_threshold;
    uint8_t zero_pulse, one_pulse;
};
inline constexpr CyberloadSpeed kCyberloadSpeeds[] = {
    {0x3A, 0x44, 0x30, 0x5A},
    {0x45, 0x51, 0x3B, 0x72},
    {0x2A, 0x2C, 0x24, 0x40},
    {0x78, 0x7A, 0x55, 0xA5},
};

inline constexpr size_t kCyberloadMinPilotBytes = 32;
// The end before the first file: its offset counts from here.
inline constexpr uint16_t kCyberloadFirstEnd = 0xFFD5;

// The later stages' blocks.
inline constexpr size_t kCyberloadF2MinPilotBytes = 20;
// Where F1 and F2 share pilot and sync, this first byte makes a chain F1.
inline constexpr uint8_t kCyberloadF1Marker = 0x2D;
inline constexpr size_t kCyberloadF2HeaderBytes = 4;
inline constexpr size_t kCyberloadF3MinPilotBytes = 7;
inline constexpr size_t kCyberloadF3HeaderBytes = 8;
inline constexpr size_t kCyberloadF3SizeAt = 2;
// What all bytes of a healthy sub-block XOR to, besides 0.
inline constexpr uint8_t kCyberloadF3AlsoFits = 0x04;
inline constexpr size_t kCyberloadF4MinPilotBytes = 6;
// The F4 loaders' syncs, beside the one loader 4 names.
inline constexpr uint8_t kCyberloadF4Syncs[] = {0x96, 0xAA, 0x99, 0x55};
inline constexpr size_t kCyberloadF4PieceBytes = 256;

// The forms of an F4 header: name (16), start, size, then
enum class CyberloadF4Header : uint8_t {
    kUnknown,
    kPlain,      // the check of those 20 bytes
    kThreshold,  // a threshold (2), the check of those 22 bytes, a $00
    kFlagged,    // a flag byte before the name, then as kThreshold
};
// Header bytes, from the first after the sync to the first data byte.
size_t cyberload_f4_header_bytes(CyberloadF4Header form);

struct CyberloadParameters {
    BitTiming timing;
    uint8_t pilot_byte = 0;
    uint8_t sync_byte = 0;
    bool operator==(const CyberloadParameters&) const = default;
};

// The widths and threshold of the speed a loader's timer (in cycles) sets;
// false for a timer of no known speed (`timing` then as it was).
bool cyberload_timing(uint32_t timer_cycles, BitTiming* timing);

// The header's spare area deciphered (bytes below it as they are).
void cyberload_decipher(const uint8_t header[192], uint8_t plain[192]);
// False unless the boot file bears the loader's name, and its header a
// threshold of a known speed and a pilot byte other than the sync.
bool cyberload_parameters(const uint8_t header[192], const std::vector<uint8_t>& boot_data,
                          CyberloadParameters* parameters);

std::unique_ptr<FamilyDetector> make_cyberload_detector(ScanEvents* events);
