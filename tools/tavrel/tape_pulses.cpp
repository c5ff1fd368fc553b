/*
 * Reads a TAP file a second time to count pulse widths by the loader family of the block each
 * pulse lies in, and to collect silences. read_tape_pulses gathers every catalogued block's byte
 * range with its family, sorts them by offset, skips the file header and feeds the rest in 64 KiB
 * chunks to feed_pulse_stream, which hands each pulse to PulseSorter. The sorter's cursor only
 * moves forward, so pulses must arrive in rising offset order.
 */
#include "tape_pulses.h"

#include <algorithm>
#include <cstdio>

#include "container/pulse_reader.h"

namespace {

// A block's byte range in the file, end excluded, with its family as an int.
struct BlockPlace {
    size_t offset;
    size_t end_offset;
    int family;
};

// Each pulse goes to the block it lies in: blocks sorted by offset, and a
// cursor that only moves forward, as the pulses do.
struct PulseSorter {
    std::vector<BlockPlace> blocks;
    size_t next = 0;
    TapePulses* pulses;
    bool in_silence = false;

    // Drops blocks that end at or before this pulse; then the first remaining block that contains
    // it names the family, and the search stops at a block starting past it.
    void operator()(const Pulse& pulse) {
        while (next < blocks.size() && blocks[next].end_offset <= pulse.offset) ++next;
        int family = TapePulses::kNoFamily;
        // A later block may begin inside an earlier one's span.
        for (size_t i = next; i < blocks.size() && blocks[i].offset <= pulse.offset; ++i) {
            if (pulse.offset < blocks[i].end_offset) {
                family = blocks[i].family;
                break;
            }
        }
        auto found = pulses->widths.find(family);
        if (found == pulses->widths.end()) found = pulses->widths.emplace(family, std::array<uint64_t, 256>{}).first;
        ++found->second[width_index(pulse)];
        // Long pulses in a row merge: two of 150000 cycles from cycle 1000000 make one silence,
        // 1000000-1300000.
        if (pulse.cycles >= kSilenceCycles) {
            const uint64_t end = pulse.tape_cycles + pulse.cycles;
            if (in_silence) {
                pulses->silences.back().end_cycles = end;
            } else {
                pulses->silences.push_back({pulse.tape_cycles, end});
            }
            in_silence = true;
        } else {
            in_silence = false;
        }
    }
};

}  // namespace

TapePulses read_tape_pulses(const std::string& path, const TapeCatalog& catalog) {
    TapePulses pulses;
    PulseSorter sorter;
    sorter.pulses = &pulses;
    for (const CatalogEntry& entry : catalog.entries) {
        for (const TapeBlock& block : entry.blocks) {
            sorter.blocks.push_back({block.offset, block.end_offset, static_cast<int>(block.family)});
        }
    }
    std::sort(sorter.blocks.begin(), sorter.blocks.end(),
              [](const BlockPlace& a, const BlockPlace& b) { return a.offset < b.offset; });
    FILE* file = fopen(path.c_str(), "rb");
    // An unreadable file gives empty counts with no message.
    if (file == nullptr) return pulses;
    std::vector<uint8_t> buffer(1 << 16);
    PulseStream stream;
    // The pulse coding follows the catalogued header's version.
    stream.version = catalog.header.version;
    // The header bytes are read and thrown away; a file shorter than the header feeds nothing.
    if (fread(buffer.data(), 1, kTapHeaderBytes, file) == kTapHeaderBytes) {
        for (;;) {
            const size_t got = fread(buffer.data(), 1, buffer.size(), file);
            feed_pulse_stream(&stream, buffer.data(), got, sorter);
            // A short read, at end of file or on an error, ends the loop after that chunk has been
            // fed.
            if (got < buffer.size()) break;
        }
    }
    fclose(file);
    return pulses;
}
