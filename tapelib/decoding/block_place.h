// Where a two-width family's block lies on the tape, copied into the block
// it reports: its pilot's start, its data's start, its end.
#pragma once

#include <utility>

#include "decoding/block_format.h"
#include "model/crc32.h"
#include "decoding/scan_events.h"
#include "model/tape_block.h"

inline void place_block(TapeBlock* block, const BlockStart& start, const BytePlace& end) {
    block->offset = start.offset;
    block->data_offset = start.data_offset;
    block->start_cycles = start.start_cycles;
    block->pilot_pulses = start.pilot_pulses;
    block->end_offset = end.end_offset;
    block->end_cycles = end.end_cycles;
}

// The payload summed in `crc`: its size, CRC-32 and (where the scan keeps
// them) its bytes, which the call takes out of `crc`.
inline void take_payload(TapeBlock* block, Crc32Buffer* crc) {
    block->size = static_cast<uint32_t>(crc->size());
    block->has_payload = true;
    block->crc32 = crc->value();
    block->payload = crc->take_bytes();
}

// A block from its pilot to `end` that loads at `address`; the caller adds
// its payload, says how it fits into a load and sets its check.
inline TapeBlock block_loading_at(LoaderFamily family, const BlockStart& start, const BytePlace& end,
                                  uint16_t address) {
    TapeBlock block;
    block.family = family;
    block.kind = BlockKind::kBlock;
    place_block(&block, start, end);
    block.has_address = true;
    block.start_address = address;
    return block;
}

// The same with its payload summed in `crc` (which the call empties).
inline TapeBlock addressed_block(LoaderFamily family, const BlockStart& start, const BytePlace& end,
                                 uint16_t address, Crc32Buffer* crc) {
    TapeBlock block = block_loading_at(family, start, end, address);
    take_payload(&block, crc);
    return block;
}

// Where the next block of a chain with no pilot between its blocks begins:
// where the block before it ended.
inline BlockStart next_in_chain(const BytePlace& end) {
    BlockStart start;
    start.offset = end.end_offset;
    start.start_cycles = end.end_cycles;
    start.data_offset = end.end_offset;
    return start;
}

// A block followed by a trailer of pilot bits takes it in: it ends where the
// trailer ends, if that is later.
inline void take_in_trailer(TapeBlock* block, const BytePlace& trailer_end) {
    if (trailer_end.end_offset <= block->end_offset) return;
    block->end_offset = trailer_end.end_offset;
    block->end_cycles = trailer_end.end_cycles;
}

// `size` bytes at `data` as a block's payload: their count, CRC-32 and,
// where the scan keeps them, the bytes.
inline void copy_payload(TapeBlock* block, const uint8_t* data, size_t size, bool keep) {
    block->size = static_cast<uint32_t>(size);
    block->has_payload = true;
    block->crc32 = crc32_update(0, data, size);
    if (keep) block->payload.assign(data, data + size);
}

// A block that is a load of its own, from its pilot to `end`, loading
// `size` bytes at `address`: the caller adds its payload and check.
inline TapeBlock own_load_block(LoaderFamily family, const BlockStart& start, const BytePlace& end,
                                uint16_t address, uint32_t size) {
    TapeBlock block = block_loading_at(family, start, end, address);
    block.starts_load = true;
    block.has_range = true;
    block.range_start = address;
    block.range_end = static_cast<uint16_t>(address + size);
    return block;
}

// A block of a chain whose loader has no check (Visiload, Cyberload): the
// blocks after the chain's head continue its load, and one cut short is the
// only failure there is. Its payload summed in `crc`, which the call empties.
inline TapeBlock unchecked_chain_block(LoaderFamily family, bool head, const BlockStart& start,
                                       const BytePlace& end, uint16_t address, Crc32Buffer* crc, bool whole) {
    TapeBlock block = addressed_block(family, start, end, address, crc);
    block.continues_load = !head;
    block.check = whole ? CheckState::kNone : CheckState::kFails;
    if (!whole) block.remark = "cut short";
    return block;
}

// One page of a chain (Novaload Special, Ocean/Imagine): the chain's head
// from its pilot on, the pages after it from where the page before ended;
// its payload the page's bytes, summed in `crc` (which the call empties).
inline void place_chain_page(TapeBlock* block, bool head, const BlockStart& start, size_t page_offset,
                             uint64_t page_cycles, const BytePlace& end, uint8_t page, Crc32Buffer* crc) {
    block->kind = BlockKind::kSubBlock;
    block->continues_load = !head;
    block->offset = head ? start.offset : page_offset;
    block->start_cycles = head ? start.start_cycles : page_cycles;
    block->pilot_pulses = head ? start.pilot_pulses : 0;
    block->data_offset = page_offset;
    block->end_offset = end.end_offset;
    block->end_cycles = end.end_cycles;
    block->has_address = true;
    block->start_address = static_cast<uint16_t>(page << 8);
    take_payload(block, crc);
}

// A block of a loader whose header is the start and end address (low byte
// first, end exclusive) before the data summed in `crc`: listed as a load
// of its own, its span claimed.
inline void list_start_end_block(ScanEvents* events, LoaderFamily family, const BlockStart& start,
                                 const BytePlace& end, const uint8_t header[4], Crc32Buffer* crc,
                                 CheckState check) {
    const uint16_t address = static_cast<uint16_t>(header[0] | header[1] << 8);
    const uint16_t range_end = static_cast<uint16_t>(header[2] | header[3] << 8);
    // The size wraps as the addresses do: the range ends where the header says.
    TapeBlock block = own_load_block(family, start, end, address, static_cast<uint16_t>(range_end - address));
    take_payload(&block, crc);
    block.check = check;
    events->claims.push_back({block.offset, block.end_offset});
    add_block(events, std::move(block));
}
