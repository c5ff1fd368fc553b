// Every loader family's reader is a detector fed every pulse of the tape,
// in batches, through the shared window (pulse_reader.h); the blocks it
// reads go to ScanEvents. A new family is a new detector file and a new
// row in kFamilyRows (family_table.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "model/loader_family.h"
#include "container/pulse_reader.h"

struct ScanEvents;

class FamilyDetector {
public:
    virtual ~FamilyDetector() = default;
    // Pulses numbered [from, end) of the window, in file order; the window
    // still holds the kWindowHistory pulses before `from`.
    virtual void steps(const PulseWindow& window, uint64_t from, uint64_t end) = 0;
    // At the end of the tape: `end_offset` is the file's size, `end_cycles`
    // the tape time there.
    virtual void finish(size_t end_offset, uint64_t end_cycles) = 0;
};

struct FamilyRow {
    LoaderFamily family;
    const char* name;  // as info and the JSON show it, e.g. "Turbo Tape 64"
    // The family's detector; nullptr where another row's detector reads
    // this family's blocks too (variants of one format).
    std::unique_ptr<FamilyDetector> (*make)(ScanEvents* events);
};

extern const FamilyRow kFamilyRows[];
extern const size_t kFamilyRowCount;
const char* loader_family_name(LoaderFamily family);
