// Cyberload's first stage (F1): a chain of files after one pilot and sync,
// most significant bit first. After the sync each file is an offset byte
// (8 pulses), then its data bytes of 9 pulses each: 8 bits and a 1 (the
// byte whose ninth bit is 0 is no data and ends the file), then one bit,
// 1 where another file follows. The last file ends with one more byte.
// A file loads from the end of the one before plus its offset. The loader's
// threshold, pilot and sync bytes sit enciphered in the boot file's ROM
// header; only a tape whose boot file bears the loader's name and whose
// header deciphers to a known speed is read. No check.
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

struct CyberloadParameters {
    BitTiming timing;
    uint8_t pilot_byte = 0;
    uint8_t sync_byte = 0;
};

// The header's spare area deciphered (bytes below it as they are).
void cyberload_decipher(const uint8_t header[192], uint8_t plain[192]);
// False unless the boot file bears the loader's name, and its header a
// threshold of a known speed and a pilot byte other than the sync.
bool cyberload_parameters(const uint8_t header[192], const std::vector<uint8_t>& boot_data,
                          CyberloadParameters* parameters);

std::unique_ptr<FamilyDetector> make_cyberload_detector(ScanEvents* events);
