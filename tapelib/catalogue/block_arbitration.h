// Families read the same pulses side by side, so a run of bytes inside one
// family's block can look like another family's block. A block that a check
// validated wins: a block of another named family whose pilot lies inside
// it and that has no check, or fails its own, or that lies within it whole
// (whatever its own check says), is a look-alike, not a block. A block read
// with what the tape's own loaders named (Cyberload's later stages) and
// fitting its check wins over any other named family's on its pulses.
#pragma once

#include <vector>

#include "model/tape_block.h"

void drop_weak_look_alikes(std::vector<TapeBlock>* blocks);

// Turbo Tape 64's pulses, pilot and sync are shared by loaders that write
// other blocks after the sync (Power Load's look like Turbo Tape data
// without a header). On a tape with no Turbo Tape 64 header, a block only
// the sync made Turbo Tape 64 is an unknown loader's: its blocks keep what
// was read of them, under that name.
void unname_turbo_without_headers(std::vector<TapeBlock>* blocks);
