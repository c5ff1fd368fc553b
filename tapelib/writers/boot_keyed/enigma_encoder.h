// Writes Enigma tapes from the format's facts: a boot program with the
// loader's call in one of its shapes, file 1 (the master loader) with its
// load calls, and the files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "families/boot_keyed/enigma.h"

enum class EnigmaCallShape : uint8_t { kTwoPages, kOnePage, kRanged };

struct EnigmaBoot {
    EnigmaCallShape shape = EnigmaCallShape::kTwoPages;
    uint16_t start = 0;  // file 1's
    uint16_t end = 0;    // kRanged: file 1's end (exclusive)
    bool jump_indirect = true;  // kTwoPages: JMP through a vector, or to the entry point
    uint16_t jump_to = 0;       // the vector, or the entry point
};

// A boot program holding the call of the loader.
std::vector<uint8_t> enigma_boot_data(const EnigmaBoot& boot);

// File 1: `size` bytes loading at `start`; where `vector` lies inside it,
// the entry point stored there; from the entry point on, a load call for
// each of `later` (the two shapes in turn). `decoy` puts a load call
// before the entry point, which the loader never makes.
struct EnigmaMasterLoader {
    uint16_t start = 0;
    size_t size = 0x200;
    uint16_t vector = 0;  // 0: none
    uint16_t entry = 0;
    std::vector<EnigmaRange> later;
    bool decoy = false;
};
std::vector<uint8_t> enigma_master_loader(const EnigmaMasterLoader& loader);

// Pilot, sync and the bytes; the caller follows it with a pause (the file's
// end is where the pulses stop).
void append_enigma_file(std::vector<uint8_t>* out, const std::vector<uint8_t>& bytes,
                        size_t pilot_bytes = kEnigmaPilotBytes);
