// What the loader families' detectors report while the pulses go by; the
// catalog puts it together once the tape has ended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/tape_block.h"

// The last ROM-loaded file, for the families whose parameters its boot
// program carries.
struct BootFile {
    bool has_header = false;
    uint8_t header[192] = {};   // the ROM header's payload, type byte first
    std::vector<uint8_t> data;  // its data block's payload as far as read (at most 64 KiB)
    size_t end_offset = 0;      // where that data block ended
};

// For a family that reads its parameters from the boot file: has the boot
// file changed since the one noted in `*seen` (0: none)? Notes the new one.
inline bool boot_file_changed(const BootFile& boot, size_t* seen) {
    const size_t key = boot.has_header ? boot.end_offset : 0;
    if (key == *seen) return false;
    *seen = key;
    return true;
}

// Bytes from a block's first pilot pulse to its last pulse that a named
// family read, even where they gave no block: no unknown block is listed
// whose pilot lies inside them.
struct ClaimedSpan {
    size_t from = 0;
    size_t to = 0;
};

struct ScanEvents {
    std::vector<TapeBlock> blocks;      // every family's blocks, in any order: the catalog sorts
    std::vector<std::string> problems;  // one line each, without "tavrel: "
    // Updated by the ROM loader's detector as soon as it reads a header or
    // a data block: it runs first in every batch.
    BootFile boot;
    std::vector<ClaimedSpan> claims;
    // Blocks carry their payload's bytes (TapeBlock::payload): set before
    // the scan by whoever writes the files out; off, memory stays bounded.
    bool keep_payloads = false;
};

void add_block(ScanEvents* events, TapeBlock block);

