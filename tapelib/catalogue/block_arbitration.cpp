#include "catalogue/block_arbitration.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

bool named(const TapeBlock& block) { return block.family != LoaderFamily::kUnknownTurbo; }

// Failing readings of a sync another named family read whole without a
// check (check `none`: such families report a block cut short as failing).
void drop_failing_readings_of_whole_blocks(std::vector<TapeBlock>* blocks) {
    std::vector<const TapeBlock*> whole;
    for (const TapeBlock& block : *blocks) {
        if (named(block) && block.check == CheckState::kNone) whole.push_back(&block);
    }
    if (whole.empty()) return;
    const auto by_data = [](const TapeBlock* a, const TapeBlock* b) { return a->data_offset < b->data_offset; };
    std::sort(whole.begin(), whole.end(), by_data);
    const auto gives_way = [&](const TapeBlock& block) {
        if (!named(block) || block.check != CheckState::kFails) return false;
        auto it = std::lower_bound(whole.begin(), whole.end(), &block, by_data);
        for (; it != whole.end() && (*it)->data_offset == block.data_offset; ++it) {
            if ((*it)->family != block.family) return true;
        }
        return false;
    };
    blocks->erase(std::remove_if(blocks->begin(), blocks->end(), gives_way), blocks->end());
}

// Read only with the parameters the tape's own loaders named.
bool keyed_by_the_tape(LoaderFamily family) {
    return family == LoaderFamily::kCyberloadF2 || family == LoaderFamily::kCyberloadF3 ||
           family == LoaderFamily::kCyberloadF4;
}

// Where such a block fits, another named family's block on its pulses is
// its look-alike, whatever its own check says: Accolade's files are
// Cyberload F4 files to the byte.
void drop_look_alikes_of_keyed(std::vector<TapeBlock>* blocks) {
    std::vector<std::pair<size_t, size_t>> keyed;  // spans, in tape order, none within another
    for (const TapeBlock& block : *blocks) {
        if (keyed_by_the_tape(block.family) && block.check == CheckState::kFits) {
            keyed.emplace_back(block.offset, block.end_offset);
        }
    }
    if (keyed.empty()) return;
    std::sort(keyed.begin(), keyed.end());
    const auto look_alike = [&](const TapeBlock& block) {
        if (!named(block) || keyed_by_the_tape(block.family)) return false;
        // The last keyed span that begins before the block ends.
        const auto after = std::lower_bound(keyed.begin(), keyed.end(), std::make_pair(block.end_offset, size_t{0}));
        return after != keyed.begin() && std::prev(after)->second > block.offset;
    };
    blocks->erase(std::remove_if(blocks->begin(), blocks->end(), look_alike), blocks->end());
}

}  // namespace

void drop_weak_look_alikes(std::vector<TapeBlock>* blocks) {
    drop_look_alikes_of_keyed(blocks);
    drop_failing_readings_of_whole_blocks(blocks);
    std::vector<const TapeBlock*> sound;
    for (const TapeBlock& block : *blocks) {
        if (named(block) && block.check == CheckState::kFits) sound.push_back(&block);
    }
    if (sound.empty()) return;
    std::sort(sound.begin(), sound.end(), [](const TapeBlock* a, const TapeBlock* b) { return a->offset < b->offset; });
    std::vector<size_t> reach(sound.size());  // the furthest end among sound[0..i]
    for (size_t i = 0; i < sound.size(); ++i) reach[i] = std::max(sound[i]->end_offset, i > 0 ? reach[i - 1] : 0);
    const auto look_alike = [&](const TapeBlock& block) {
        if (!named(block)) return false;
        const bool fits = block.check == CheckState::kFits;
        size_t i = static_cast<size_t>(
            std::upper_bound(sound.begin(), sound.end(), block.offset,
                             [](size_t offset, const TapeBlock* b) { return offset < b->offset; }) -
            sound.begin());
        for (; i > 0 && reach[i - 1] > block.offset; --i) {
            const TapeBlock& over = *sound[i - 1];
            if (over.end_offset <= block.offset || over.family == block.family) continue;
            // One that fits its own check too gives way only to a block
            // around it whole, begun before it: its bytes are that block's.
            if (!fits || (over.offset < block.offset && over.end_offset >= block.end_offset)) return true;
        }
        return false;
    };
    blocks->erase(std::remove_if(blocks->begin(), blocks->end(), look_alike), blocks->end());
}

void unname_turbo_without_headers(std::vector<TapeBlock>* blocks) {
    const auto turbo = [](const TapeBlock& block) { return block.family == LoaderFamily::kTurboTape64; };
    for (const TapeBlock& block : *blocks) {
        if (turbo(block) && block.kind == BlockKind::kHeader) return;
    }
    for (TapeBlock& block : *blocks) {
        if (turbo(block)) block.family = LoaderFamily::kUnknownTurbo;
    }
}
