// The ROM loader's programs alone, its detector fed the pulses as the
// catalogue feeds every detector: what the tests and the fuzzer check the
// ROM loader's reading against, without the other families beside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/tape_catalog.h"
#include "container/pulse_reader.h"
#include "decoding/scan_events.h"
#include "families/rom/rom_scanner.h"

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

inline ScanResult scan_rom_headers(const uint8_t* file, size_t size, uint8_t version) {
    ScanEvents events;
    std::unique_ptr<FamilyDetector> detector = make_rom_detector(&events);
    auto window = std::make_unique<PulseWindow>();
    constexpr uint64_t kBatch = 1024;
    uint64_t count = 0, handed = 0;
    PulseReader reader = make_pulse_reader(file, size, version);
    Pulse pulse;
    while (next_pulse(&reader, &pulse)) {
        window->put(count, pulse);
        if (++count - handed == kBatch) {
            detector->steps(*window, handed, count);
            handed = count;
        }
    }
    detector->steps(*window, handed, count);
    detector->finish(size, 0);
    ScanResult result;
    for (const CatalogEntry& entry : files_from_blocks(std::move(events.blocks))) {
        if (entry.unnamed) continue;
        FoundProgram program;
        program.pilot_offset = entry.pilot_offset;
        program.type = entry.type;
        program.start_address = entry.start_address;
        program.end_address = entry.end_address;
        program.name = entry.name;
        result.programs.push_back(program);
    }
    result.problems = std::move(events.problems);
    return result;
}
