#include "container/pulse_reader.h"

#include "container/tap_file.h"

PulseReader make_pulse_reader(const uint8_t* file, size_t size, uint8_t version) {
    PulseReader reader;
    reader.data = file;
    reader.size = size;
    reader.position = kTapHeaderBytes;
    reader.version = version;
    return reader;
}

namespace {

// One entry of the file: a pulse, or in version 2 a half-wave.
bool next_entry(PulseReader* reader, Pulse* pulse) {
    if (reader->position >= reader->size) return false;
    const uint8_t first = reader->data[reader->position];
    pulse->offset = reader->position;
    if (first != 0) {
        pulse->cycles = 8u * first;
        pulse->long_count = false;
        reader->position += 1;
        return true;
    }
    pulse->long_count = true;
    if (reader->version == 0) {
        pulse->cycles = kOverflowPulseCycles;
        reader->position += 1;
        return true;
    }
    if (reader->size - reader->position < 4) {
        reader->position = reader->size;
        return false;
    }
    pulse->cycles = long_count_cycles(reader->data + reader->position + 1);
    reader->position += 4;
    return true;
}


}  // namespace

bool next_pulse(PulseReader* reader, Pulse* pulse) {
    if (!next_entry(reader, pulse)) return false;
    if (reader->version != 2) return true;
    Pulse second;
    if (!next_entry(reader, &second)) return false;
    pulse->cycles += second.cycles;
    pulse->long_count = pulse->long_count || second.long_count;
    return true;
}
