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
