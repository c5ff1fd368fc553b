// Where a two-width family's block lies on the tape, copied into the block
// it reports: its pilot's start, its data's start, its end.
#pragma once

#include "block_format.h"
#include "crc32.h"
#include "tape_block.h"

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
