// What `tavrel extract` writes for a tape: one .prg per load (the load
// address, then the bytes), named from the file's number and name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/tape_block.h"

struct TapeCatalog;

struct ExtractedFile {
    size_t number = 0;      // the file's number as info lists it, from 1
    std::string file_name;  // safe on every file system
    // A data file the ROM loader saved: written as a .seq, its bytes alone.
    bool data_file = false;
    uint16_t address = 0;   // where the file's header or blocks say it goes
    // A relocatable program: where the ROM loads it on its machine (the
    // start of BASIC), whatever address its header names (0: not one).
    uint16_t loads_at = 0;
    std::string basic_machine;  // whose start of BASIC that is: "the C64" ...
    std::vector<uint8_t> bytes;  // without the load address
    CheckState check = CheckState::kNone;  // fails when a block of it fails in every copy
    std::string family;
};

// A file of the tape that gives nothing to write, and why.
struct SkippedFile {
    size_t number = 0;
    std::string reason;
};

struct ExtractPlan {
    std::vector<ExtractedFile> files;
    std::vector<SkippedFile> skipped;
};

// From a catalog read with the payloads kept. A file's data blocks that
// follow each other in memory make one .prg; a block that loads elsewhere
// starts another, named with "-2", "-3" ... after the first. Headers and
// blocks without a payload give nothing; of a block and its repeat the
// first copy whose check fits is written, else the first copy. A data
// file the ROM loader saved is one .seq: its blocks' bytes after their
// type byte, in order, up to the $00 that ends the file in its last block.
ExtractPlan plan_extract(const TapeCatalog& catalog);

// "NN-NAME.prg": NN the number with `digits` digits at least, the name's
// characters kept where every file system takes them (letters, digits,
// '.', '-', '_'), anything else '_'; part > 1 adds "-part". No name: "NN.prg".
// `extension` replaces ".prg".
std::string extract_file_name(size_t number, size_t digits, const std::string& name, size_t part,
                              const char* extension = ".prg");
