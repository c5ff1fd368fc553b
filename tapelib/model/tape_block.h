// One unit a loader writes on tape (pilot, sync, its bytes, its check, its
// trailer) as a family's decoder reads it. The catalog groups blocks into
// files: the places a load can begin.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/loader_family.h"

enum class CheckState : uint8_t { kFits, kFails, kNone };

// What the block is to its format. Shown as text by block_kind_name().
enum class BlockKind : uint8_t {
    kHeader,    // names or describes the load that follows (ROM header, Turbo Tape header ...)
    kData,      // the data a header announced
    kBlock,     // a self-contained block: its own addresses and data
    kSubBlock,  // one piece of a chain
    kControl,   // carries no payload: a trigger, a chain's stop block, a pilot-less header
};

struct TapeBlock {
    LoaderFamily family = LoaderFamily::kUnknownTurbo;
    BlockKind kind = BlockKind::kBlock;
    bool repeat = false;  // the second copy of the block before it (ROM loader)
    // Never begins a file: a header's data, a repeat, the next piece of a
    // chain, whatever the gap before it.
    bool continues_load = false;
    // Always begins a file, whatever came before it: a header a load
    // command searches for, or a block that cannot belong to the file
    // before it (a Turbo Tape data block without its header).
    bool starts_load = false;

    size_t offset = 0;       // file offset of the first pilot pulse
    size_t data_offset = 0;  // first pulse after the pilot and sync
    size_t end_offset = 0;   // one past the last pulse (trailer included)
    uint64_t start_cycles = 0;  // tape time at `offset`, as the toolbox counts it
    uint64_t end_cycles = 0;    // tape time where the last pulse ends
    uint32_t pilot_pulses = 0;  // pulses of the pilot alone (0: none)
    // Cycles the pilot lasts, where the family's reader measures it (0: not
    // measured): its mean width tells the machine that wrote it.
    uint64_t pilot_span_cycles = 0;
    // The ROM loader's countdown: the mean widths of its medium and long
    // pulses, in 1/100 TAP units (0: not measured).
    uint32_t medium_centiunits = 0;
    uint32_t long_centiunits = 0;

    // The payload: the bytes the loader stores, in load order.
    bool has_address = false;
    uint16_t start_address = 0;
    uint32_t size = 0;
    bool has_payload = false;  // false for control blocks: no CRC
    uint32_t crc32 = 0;        // zlib's CRC-32 of the payload
    // The payload's bytes themselves, only when the scan keeps them
    // (ScanEvents::keep_payloads, for extracting files).
    std::vector<uint8_t> payload;
    CheckState check = CheckState::kNone;

    bool has_name = false;
    std::string name;  // as the machine shows it, trailing blanks dropped
    uint8_t type = 0;  // file type byte where the format has one
    // The addresses a header announces for the file (end exclusive): what
    // `info` shows for the file, whatever its data block holds.
    bool has_range = false;
    uint16_t range_start = 0;
    uint16_t range_end = 0;
    // One line for `info` about something odd in this block (empty: none),
    // e.g. a ROM countdown that starts late.
    std::string remark;
};

const char* block_kind_name(BlockKind kind);   // "header", "data", "block", "sub-block", "control"
const char* check_state_name(CheckState check);  // "fits", "fails", "none"

// A file offset as the listings and index files write it: "0x" + hex.
std::string hex_offset(size_t offset);
