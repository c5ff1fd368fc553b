// Walks the pulses of a TAP file's data, as its version reads them.
#pragma once

#include <cstddef>
#include <cstdint>

// A pulse too long for one byte and of no stated length: version 0's zero byte.
inline constexpr uint32_t kOverflowPulseCycles = 256 * 8;

struct PulseReader {
    const uint8_t* data = nullptr;  // the whole file
    size_t size = 0;
    size_t position = 0;  // offset of the next pulse byte
    uint8_t version = 1;
};

struct Pulse {
    size_t offset = 0;  // where the pulse's first byte lies in the file
    uint32_t cycles = 0;
    bool long_count = false;  // written as a zero byte (and, from version 1, a 24-bit count)
    // The player's tape time at `offset`: every count it reads that begins
    // before it (player_tally.h). Set by the stream below, 0 from next_pulse.
    uint64_t tape_cycles = 0;
};

PulseReader make_pulse_reader(const uint8_t* file, size_t size, uint8_t version);

// False at the end of the data; a long count cut short by the end of the
// file is no pulse. Version 2's half-waves come in pairs, one pulse each
// (a half-wave left alone at the end is no pulse).
bool next_pulse(PulseReader* reader, Pulse* pulse);

enum class PulseClass : uint8_t { kShort, kMedium, kLong, kOther };

// Tolerant ranges around the ROM loader's nominal $30, $42 and $56, looked
// up by the pulse's rounded width: every pulse of a tape is classified.
struct PulseClassTable {
    PulseClass by_units[256];
    constexpr PulseClassTable() : by_units() {
        for (uint32_t value = 0; value < 256; ++value) {
            by_units[value] = value >= 0x24 && value <= 0x36   ? PulseClass::kShort
                              : value >= 0x37 && value <= 0x49 ? PulseClass::kMedium
                              : value >= 0x4A && value <= 0x64 ? PulseClass::kLong
                                                               : PulseClass::kOther;
        }
    }
};
inline constexpr PulseClassTable kPulseClasses;

// A pulse's width in TAP units, 0 for a long count and anything over 255:
// an index into a table by width, without a branch.
inline uint32_t width_index(const Pulse& pulse) {
    const uint32_t units = pulse.cycles >> 3;
    return (pulse.long_count || units > 255) ? 0 : units;
}

inline PulseClass classify_pulse(uint32_t cycles) {
    const uint32_t value = (cycles + 4) / 8;  // in the units of a one-byte pulse
    return kPulseClasses.by_units[value < 256 ? value : 255];
}

// A long count's three bytes after its zero byte, least significant first:
// the cycles the pulse lasts.
inline uint32_t long_count_cycles(const uint8_t* count) {
    return static_cast<uint32_t>(count[0]) | static_cast<uint32_t>(count[1]) << 8 |
           static_cast<uint32_t>(count[2]) << 16;
}

// The same bytes as they come, one at a time, when a chunk may end inside a
// count: begin at its zero byte, then take each byte; true once the third
// is in.
struct LongCount {
    uint32_t cycles = 0;
    uint32_t bytes_left = 0;  // 0: no count under way
};
inline void begin_long_count(LongCount* count) {
    count->cycles = 0;
    count->bytes_left = 3;
}
inline bool take_long_count_byte(LongCount* count, uint8_t byte) {
    count->cycles |= static_cast<uint32_t>(byte) << (8 * (3 - count->bytes_left));
    return --count->bytes_left == 0;
}

// The last pulses, in a ring all the detectors read: a detector that finds
// a pilot late looks back at where it began.
struct PulseWindow {
    static constexpr size_t kSize = 4096;  // a power of two
    Pulse ring[kSize];
    // Each pulse's width_index(), beside it: what a detector seeking a
    // pilot reads, a byte a pulse instead of the whole record.
    uint8_t units[kSize];
    const Pulse& at(uint64_t n) const { return ring[n % kSize]; }
    void put(uint64_t n, const Pulse& pulse) {
        ring[n % kSize] = pulse;
        units[n % kSize] = static_cast<uint8_t>(width_index(pulse));
    }
};

// The same pulses fed a chunk at a time, each with the player's tape time,
// so that a file of any size is read with a fixed buffer. The player reads
// every zero byte with the three after it as a count, and its meter adds a
// count once all four bytes have gone out; a version 0 file reads the zero
// byte as one overflow pulse. Both readings run side by side.
struct PulseStream {
    uint8_t version = 1;
    size_t offset = 20;  // file offset of the next byte fed (after the TAP header)
    LongCount player_count;    // the player's current count (version 0 reads it otherwise)
    LongCount pulse_count;     // a version-1 long count
    Pulse pending;             // the long count being read
    uint64_t total_cycles = 0;  // the toolbox counts tape time in 64 bits: no wrap
    uint64_t one_byte_pulses = 0;
    uint64_t long_counts = 0;
    // Version 2: the first half-wave of a pulse, waiting for its second.
    bool half_pending = false;
    Pulse half;
};

// Version 2 writes every half-wave: two make the pulse the decoders see,
// at the first half's offset and tape time. Other versions pass as they are.
template <class Sink>
inline void pass_pulse(PulseStream* stream, const Pulse& pulse, Sink& sink) {
    if (stream->version != 2) {
        sink(pulse);
        return;
    }
    if (!stream->half_pending) {
        stream->half = pulse;
        stream->half_pending = true;
        return;
    }
    stream->half_pending = false;
    Pulse whole = stream->half;
    whole.cycles += pulse.cycles;
    whole.long_count = whole.long_count || pulse.long_count;
    sink(whole);
}

// Feeds the bytes from stream->offset on; calls sink(pulse) for every pulse,
// in file order (version 2: every pair of half-waves). Tape time counts
// every byte, half-waves included. A count cut short by the end of the file adds nothing and
// is no pulse.
template <class Sink>
void feed_pulse_stream(PulseStream* stream, const uint8_t* data, size_t size, Sink& sink) {
    Pulse pulse;
    // Version 1 and up: the player's reading and the pulses' agree, and one
    // loop does for both. Version 0 takes the loop after it.
    if (stream->version == 1) {
        // The common case, one-byte pulses, with the counters in locals: the
        // window's width bytes may alias anything, and the stream's fields
        // would be read again after each of them.
        uint64_t total_cycles = stream->total_cycles;
        uint64_t one_byte_pulses = stream->one_byte_pulses;
        size_t i = 0;
        for (;;) {
            if (stream->pulse_count.bytes_left == 0) {
                const size_t base = stream->offset;
                for (; i < size && data[i] != 0; ++i) {
                    pulse.offset = base + i;
                    pulse.tape_cycles = total_cycles;
                    pulse.cycles = 8u * data[i];
                    pulse.long_count = false;
                    total_cycles += pulse.cycles;
                    ++one_byte_pulses;
                    sink(pulse);
                }
            }
            if (i == size) break;
            // A long count, byte by byte, as below.
            const uint8_t b = data[i];
            if (stream->pulse_count.bytes_left > 0) {
                if (take_long_count_byte(&stream->pulse_count, b)) {
                    total_cycles += stream->pulse_count.cycles;
                    ++stream->long_counts;
                    stream->pending.cycles = stream->pulse_count.cycles;
                    stream->total_cycles = total_cycles;
                    sink(stream->pending);
                }
            } else {
                pulse.offset = stream->offset + i;
                pulse.tape_cycles = total_cycles;
                pulse.long_count = true;
                stream->pending = pulse;
                begin_long_count(&stream->pulse_count);
            }
            ++i;
        }
        stream->total_cycles = total_cycles;
        stream->one_byte_pulses = one_byte_pulses;
        stream->offset += size;
        return;
    }
    if (stream->version != 0) {
        for (size_t i = 0; i < size; ++i) {
            const uint8_t b = data[i];
            if (stream->pulse_count.bytes_left > 0) {
                if (take_long_count_byte(&stream->pulse_count, b)) {
                    stream->total_cycles += stream->pulse_count.cycles;
                    ++stream->long_counts;
                    stream->pending.cycles = stream->pulse_count.cycles;
                    pass_pulse(stream, stream->pending, sink);
                }
                continue;
            }
            pulse.offset = stream->offset + i;
            pulse.tape_cycles = stream->total_cycles;
            if (b != 0) {
                pulse.cycles = 8u * b;
                pulse.long_count = false;
                stream->total_cycles += pulse.cycles;
                ++stream->one_byte_pulses;
                pass_pulse(stream, pulse, sink);
                continue;
            }
            pulse.long_count = true;
            stream->pending = pulse;
            begin_long_count(&stream->pulse_count);
        }
        stream->offset += size;
        return;
    }
    for (size_t i = 0; i < size; ++i) {
        const uint8_t b = data[i];
        const uint64_t before = stream->total_cycles;
        if (stream->player_count.bytes_left > 0) {
            if (take_long_count_byte(&stream->player_count, b)) {
                stream->total_cycles += stream->player_count.cycles;
                ++stream->long_counts;
            }
        } else if (b != 0) {
            stream->total_cycles += 8u * b;
            ++stream->one_byte_pulses;
        } else {
            begin_long_count(&stream->player_count);
        }
        if (stream->pulse_count.bytes_left > 0) {
            if (take_long_count_byte(&stream->pulse_count, b)) {
                stream->pending.cycles = stream->pulse_count.cycles;
                sink(stream->pending);
            }
            continue;
        }
        pulse.offset = stream->offset + i;
        pulse.tape_cycles = before;
        pulse.long_count = b == 0;
        if (b != 0) {
            pulse.cycles = 8u * b;
        } else if (stream->version == 0) {
            pulse.cycles = kOverflowPulseCycles;
        } else {
            stream->pending = pulse;
            begin_long_count(&stream->pulse_count);
            continue;
        }
        sink(pulse);
    }
    stream->offset += size;
}
