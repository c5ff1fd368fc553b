// Every family the scanner names, one row each, looked up by value: its
// name as info and the JSON show it, and the detector that reads it. The
// catalogue runs the ROM loader's detector first, then every other row
// that has one, then the unknown-loader finder.
#pragma once

#include <cstddef>
#include <memory>

#include "decoding/detector.h"
#include "model/loader_family.h"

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
