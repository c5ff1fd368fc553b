// The loaders whose every block is a header with the start and end address
// (and, by family, a name, a block number, an exec address), the data, and
// the XOR of the data: Freeload and its clones, US Gold, Ace of Aces,
// Rasterload, Virgin, Hi-Tec, Firebird. Families that share a pilot and a
// sync share a decoder and are told apart by the speed of their pulses.
// Every block is a load of its own. Freeload's decoder also reads the
// loaders that share its pilot and sync (ocean_new.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "decoding/detector.h"
#include "decoding/two_width/rows.h"

struct ScanEvents;

inline constexpr int kNoName = -1;

// Where the fields lie in the bytes between the sync and the data.
struct XorBlockLayout {
    LoaderFamily family = LoaderFamily::kUnknownTurbo;
    size_t header_bytes = 4;
    size_t start_at = 0;
    size_t end_at = 2;
    int name_at = kNoName;  // 16 bytes, padded with blanks
    bool end_inclusive = false;
    bool ff_trailer = false;  // a $FF after the check byte belongs to the block
    // This layout when the mean long pulse over the pilot is shorter than
    // this many TAP units, and it is shorter than this many hundredths of
    // the short one (a ratio that drift leaves alone); 0: any.
    uint8_t long_below = 0;
    uint16_t ratio_below = 0;
};

// One decoder's row and the layouts it tells apart, fastest first.
struct XorBlockGroup {
    const TwoWidthFamily* row;
    XorBlockLayout layouts[2];
    size_t layout_count;
};

extern const XorBlockGroup kFreeloadGroup, kUsGoldGroup, kAceOfAcesGroup, kVirginGroup, kFirebirdGroup;

std::unique_ptr<FamilyDetector> make_freeload_detector(ScanEvents* events);
std::unique_ptr<FamilyDetector> make_us_gold_detector(ScanEvents* events);
std::unique_ptr<FamilyDetector> make_ace_of_aces_detector(ScanEvents* events);
std::unique_ptr<FamilyDetector> make_virgin_detector(ScanEvents* events);
std::unique_ptr<FamilyDetector> make_firebird_detector(ScanEvents* events);
