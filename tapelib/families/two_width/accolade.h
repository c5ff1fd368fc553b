// Accolade's files: a short pilot of $0F, sync $AA, a 21-byte header (name
// of 16 bytes padded with $00, start, size, the XOR of those 20 bytes),
// then the data in pieces of 256 bytes (the last shorter), each followed by
// the XOR of its bytes, and a $00 trailer. One block per file, named; the
// header's XOR must fit for a block to be taken for Accolade at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "decoding/detector.h"
#include "decoding/two_width_rows.h"

struct ScanEvents;

extern const TwoWidthFamily kAccolade;

inline constexpr size_t kAccoladeHeaderBytes = 21;  // name 16, start 2, size 2, XOR
inline constexpr size_t kAccoladePieceBytes = 256;
inline constexpr size_t kAccoladePilotBytes = 8;

std::unique_ptr<FamilyDetector> make_accolade_detector(ScanEvents* events);
