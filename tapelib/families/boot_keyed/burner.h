// Burner and its Mastertronic variant: a pilot byte, a sync byte, start and
// end address, the data; the variant adds a marker byte and an exec
// address. No check: the loader's bit order, pilot and sync bytes sit
// enciphered in the boot file's ROM header, and only a tape whose boot
// header deciphers to them is read as Burner.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "decoding/detector.h"
#include "decoding/two_width/rows.h"

struct ScanEvents;

// What a boot header holds for the loader, found by burner_parameters().
struct BurnerParameters {
    LoaderFamily family = LoaderFamily::kBurner;  // or kBurnerMastertronic
    bool msb_first = false;
    uint8_t pilot_byte = 0;
    uint8_t sync_byte = 0;
    bool operator==(const BurnerParameters&) const = default;
};

// Each parameter byte of the header's payload (type byte at 0) is XOR this.
inline constexpr uint8_t kBurnerKey = 0x59;
// Deciphered bit-order byte: the loader's ROL or ROR opcode.
inline constexpr uint8_t kBurnerRol = 0x26;  // most significant bit first
inline constexpr uint8_t kBurnerRor = 0x66;  // least significant bit first
inline constexpr size_t kBurnerMarkerBytes = 3;  // the variant's marker and exec address

// Offsets in the header's payload of the bit-order, pilot and sync bytes,
// per kind of loader, tried in this order.
struct BurnerLayout {
    LoaderFamily family;
    size_t order, pilot, sync;
};
inline constexpr BurnerLayout kBurnerLayouts[] = {
    {LoaderFamily::kBurner, 0x83, 0x88, 0x93},
    {LoaderFamily::kBurnerMastertronic, 0x82, 0x87, 0x92},
    {LoaderFamily::kBurnerMastertronic, 0x84, 0x89, 0x94},
};

// False when no layout deciphers to a ROL or ROR: not this loader.
bool burner_parameters(const uint8_t header[192], BurnerParameters* parameters);

// The pulses of each kind, and the row the decoder reads a tape's blocks
// with once the boot header gave the bytes.
extern const TwoWidthFamily kBurnerWidths;
extern const TwoWidthFamily kBurnerMastertronicWidths;
TwoWidthFamily burner_row(const BurnerParameters& parameters);

std::unique_ptr<FamilyDetector> make_burner_detector(ScanEvents* events);
