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

struct FoundProgram {
    size_t pilot_offset = 0;  // where the first copy's pilot begins
    uint8_t type = 0;         // 1 BASIC, 3 machine code, 4 sequential file
    uint16_t start_address = 0;
    uint16_t end_address = 0;  // one past the last byte
    std::string name;          // as the machine shows it, trailing blanks dropped
};

struct ScanResult {
    std::vector<FoundProgram> programs;  // in tape order
    std::vector<std::string> problems;   // one line each, about bad headers
};

// The ROM loader's detector: each copy of a header or data block it reads
// is a block (header, header repeat, data, data repeat); a header spoilt
// in both copies is left out, with a problem.
std::unique_ptr<FamilyDetector> make_rom_detector(ScanEvents* events);

// The ROM loader's programs alone, over a whole file in memory.
ScanResult scan_rom_headers(const uint8_t* file, size_t size, uint8_t version);

// The line `index` prints: "0x" + hex offset, a blank, the name.
std::string index_line(const FoundProgram& program);
