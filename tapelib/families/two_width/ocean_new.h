// The loaders that share Freeload's pilot ($40) and sync ($5A), most
// significant bit first, and differ in the header after the sync:
//
// | family        | after the sync                          | check                       |
// |---------------|-----------------------------------------|-----------------------------|
// | Ocean New F4  | block no., XOR, start, end, data, filler| XOR of the data, in header  |
// | Ocean New F1  | block no., start, end, data, XOR        | XOR of the data             |
// | Ocean New F2  | start, end, ID byte, data, XOR          | XOR of the data             |
// | Freeload      | start, end, data, XOR                   | XOR of the data             |
// | Hitload       | as Freeload                             | XOR of the data             |
//
// F4's filler pads its data to a whole number of pages (none where the
// size is one already; a variant writes none at all). End addresses are
// exclusive; an Ocean New end of $0000 is $10000.
//
// Freeload's decoder ($24/$42) reads Ocean New F4, F1 and F2 too: the
// same pulses. Ocean New F1 is also written slower ($35/$65), as is
// Hitload ($34/$66): a decoder of their own reads those two. The bytes
// after the sync are read to where the pulses stop and then read every
// way in turn (the order above): the first reading whose check fits and
// that ends there names the block; else the first that ends there, its
// check failing. Where none ends there, the block is Freeload (Hitload at
// the slower speed) as far as those addresses make sense. Every block is
// a load of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "decoding/detector.h"
#include "decoding/two_width/rows.h"

struct ScanEvents;

// The check byte follows the data (not in the header).
inline constexpr uint8_t kCheckAfterData = 0xFF;

// Where one loader keeps its fields in the bytes after the sync.
struct HeaderReading {
    LoaderFamily family = LoaderFamily::kUnknownTurbo;
    uint8_t header_bytes = 4;
    uint8_t start_at = 0;
    uint8_t end_at = 2;
    uint8_t check_at = kCheckAfterData;  // in the header, or after the data
    bool pads_to_page = false;           // F4's filler
    bool end_zero_is_top = false;        // end $0000 means $10000
};

// One decoder's row and the readings it tries, in order; the last is the
// one a block that no reading's check fits is listed as.
struct SharedSyncGroup {
    const TwoWidthFamily* row;
    HeaderReading readings[4];
    size_t count;
};

extern const SharedSyncGroup kFreeloadSpeedGroup;  // F4, F1, F2, Freeload
extern const SharedSyncGroup kOceanNewSlowGroup;   // F1, Hitload
// The readings themselves, for the encoders.
extern const HeaderReading kOceanNewF1Reading, kOceanNewF2Reading, kOceanNewF4Reading, kFreeloadReading,
    kHitloadReading;

// The bytes of a page F4 pads its data with: none for a whole number of pages.
inline size_t ocean_new_filler_bytes(size_t size) { return (256 - size % 256) % 256; }

std::unique_ptr<FamilyDetector> make_shared_sync_detector(const SharedSyncGroup& group, ScanEvents* events);
std::unique_ptr<FamilyDetector> make_ocean_new_slow_detector(ScanEvents* events);
