/*
 * Text forms for the listings: names for block kinds and check states, and file offsets as "0x"
 * plus lower-case hex (4096 gives "0x1000").
 */
#include "model/tape_block.h"

const char* block_kind_name(BlockKind kind) {
    switch (kind) {
        case BlockKind::kHeader: return "header";
        case BlockKind::kData: return "data";
        case BlockKind::kBlock: return "block";
        case BlockKind::kSubBlock: return "sub-block";
        case BlockKind::kControl: return "control";
    }
    // Reached only by a value outside the enum, which falls back to the generic name.
    return "block";
}

const char* check_state_name(CheckState check) {
    switch (check) {
        case CheckState::kFits: return "fits";
        case CheckState::kFails: return "fails";
        case CheckState::kNone: return "none";
    }
    return "none";
}

std::string hex_offset(size_t offset) {
    char text[32];
    snprintf(text, sizeof text, "0x%zx", offset);
    return text;
}
