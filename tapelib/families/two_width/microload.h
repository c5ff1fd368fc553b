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
#pragma once

#include <memory>

#include "decoding/detector.h"
#include "decoding/two_width_rows.h"

struct ScanEvents;

// The rows the decoders read (and the encoders write): Rainbow Arts F1 is
// read with Microload's row, its pulses being within a few units of it.
extern const TwoWidthFamily kMicroloadRow;
extern const TwoWidthFamily kRainbowArtsF1Row;
extern const TwoWidthFamily kRainbowArtsF2Row;

std::unique_ptr<FamilyDetector> make_microload_detector(ScanEvents* events);
std::unique_ptr<FamilyDetector> make_rainbow_arts_f2_detector(ScanEvents* events);
