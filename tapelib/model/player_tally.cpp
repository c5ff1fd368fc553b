#include "model/player_tally.h"

#include "container/pulse_reader.h"
#include "container/tap_file.h"

PlayerTally tally_as_player(const uint8_t* file, size_t end) {
    // The player reads every version the version-1 way: the stream's own
    // reading of it, with the pulses themselves not wanted.
    PulseStream stream;
    stream.version = 1;
    const auto ignore = [](const Pulse&) {};
    if (end > kTapHeaderBytes) feed_pulse_stream(&stream, file + kTapHeaderBytes, end - kTapHeaderBytes, ignore);
    return {stream.total_cycles, stream.one_byte_pulses, stream.long_counts};
}
