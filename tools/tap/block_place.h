// Where a two-width family's block lies on the tape, copied into the block
// it reports: its pilot's start, its data's start, its end.
#pragma once

#include "block_format.h"
#include "tape_block.h"

inline void place_block(TapeBlock* block, const BlockStart& start, const BytePlace& end) {
    block->offset = start.offset;
    block->data_offset = start.data_offset;
    block->start_cycles = start.start_cycles;
    block->pilot_pulses = start.pilot_pulses;
    block->end_offset = end.end_offset;
    block->end_cycles = end.end_cycles;
}
