/*
 * Builds the bench tape in memory and writes it to `path`. The header carries fixed text, byte 12
 * set to 1 and the data size little-endian at 16..19; the data is pseudo-random pulse bytes with
 * occasional long counts. The total tape time is then summed by the same reading the player uses.
 */
#include "tavrel_bench/synthetic_tape.h"

#include <cstring>
#include <fstream>

#include "tavrel_bench/bench_options.h"

namespace {

// A fixed seed is set on each call, so every run builds the same bytes for the same size.
uint64_t next_random(uint64_t* state) {
    uint64_t x = *state;
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    *state = x;
    return x;
}

}  // namespace

Tape make_tape(const std::string& path, uint32_t data_size) {
    Tape tape;
    tape.path = path;
    // resize zero-fills the buffer, so header bytes left unset stay zero.
    tape.bytes.resize(kHeaderSize + data_size);
    memcpy(tape.bytes.data(), "C64-TAPE-RAW", 12);
    tape.bytes[12] = 1;
    for (uint32_t i = 0; i < 4; ++i) tape.bytes[16 + i] = static_cast<uint8_t>(data_size >> (8 * i));

    uint64_t seed = 0x9E3779B97F4A7C15ull;
    static constexpr uint8_t kPulses[] = {0x30, 0x42, 0x56};
    uint32_t at = kHeaderSize;
    const uint32_t end = kHeaderSize + data_size;
    while (at < end) {
        const uint64_t r = next_random(&seed);
        // About one step in 4096 writes a long count, and only when four bytes remain, so it never
        // runs past the end.
        if (r % 4096 == 0 && end - at >= 4) {
            // The count lies between 0x10000 and 0xFFFFF, so it always fits in the three bytes
            // that follow.
            const uint32_t count = 0x10000u + static_cast<uint32_t>((r >> 12) % 0xF0000u);
            tape.bytes[at++] = 0;
            for (int i = 0; i < 3; ++i) tape.bytes[at++] = static_cast<uint8_t>(count >> (8 * i));
        } else {
            const uint8_t pulse = kPulses[(r >> 20) % 3];
            // Pulse bytes are never zero, so a zero byte always starts a long count.
            tape.bytes[at++] = static_cast<uint8_t>(pulse + (r >> 24) % 5);
        }
    }
    // Tape time by the reading the player applies to every file.
    for (uint32_t i = kHeaderSize; i < end;) {
        if (tape.bytes[i] != 0) {
            // A pulse byte counts 8 cycles per unit, so 0x30 (48) adds 384.
            tape.cycles += 8u * tape.bytes[i];
            ++i;
        } else if (end - i >= 4) {
            tape.cycles += static_cast<uint32_t>(tape.bytes[i + 1]) |
                           static_cast<uint32_t>(tape.bytes[i + 2]) << 8 |
                           static_cast<uint32_t>(tape.bytes[i + 3]) << 16;
            i += 4;
        } else {
            // A zero byte with fewer than four bytes left ends the sum.
            break;
        }
    }
    // The 32-bit count keeps only the low 32 bits of the total, wrapping past 2^32.
    tape.cycles_wrapped = static_cast<uint32_t>(tape.cycles);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(tape.bytes.data()),
               static_cast<std::streamsize>(tape.bytes.size()));
    return tape;
}
