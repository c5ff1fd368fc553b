// Finds the C64 ROM loader's header blocks among a TAP file's pulses, in
// one pass, and checks the data block each header announces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "decoding/detector.h"
#include "model/petscii.h"
#include "container/pulse_reader.h"

struct ScanEvents;

// The ROM loader's detector: each copy of a header or data block it reads
// is a block (header, header repeat, data, data repeat); a header spoilt
// in both copies is left out, with a problem.
std::unique_ptr<FamilyDetector> make_rom_detector(ScanEvents* events);
