// A program of random bytes under a name, for the benches' tapes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>

#include "writers/rom/rom_encoder.h"

inline TapeProgram random_program(const char* name, uint16_t load_address, size_t size, std::mt19937* rng) {
    TapeProgram p;
    set_program_name(&p, name);
    p.load_address = load_address;
    p.body.resize(size);
    for (uint8_t& b : p.body) b = static_cast<uint8_t>((*rng)());
    return p;
}
