// The loop of a reader that seeks its pilot on its own rather than through
// the two-width decoder (Pavloda, Jetload, Super Pavloda, Bleepload): most
// of a tape passes in its seek, which reads the width bytes in bulk; the
// pulse that ends what the seek looks for is locked on, and a block's
// pulses are then read one by one until the reader seeks again.
#pragma once

#include <cstddef>
#include <cstdint>

#include "container/pulse_reader.h"
#include "decoding/block_format.h"
#include "decoding/detector.h"

// `Reader` derives from SeekThenStepDetector<Reader> and has:
//   bool seeking() const;
//   uint64_t seek(uint64_t n, uint64_t end);  // over pulses [n, end): `end`,
//                                             // or the pulse that ends a pilot
//   uint64_t lock(uint64_t n);  // reads that pulse; returns the next to read
//   void step(uint64_t n);      // reads a block's pulse
template <class Reader>
class SeekThenStepDetector : public FamilyDetector {
public:
    void steps(const PulseWindow& window, uint64_t from, uint64_t end) final {
        window_ = &window;
        Reader& reader = static_cast<Reader&>(*this);
        uint64_t n = from;
        while (n < end) {
            if (reader.seeking()) {
                n = reader.seek(n, end);
                if (n == end) return;
                n = reader.lock(n);
            } else {
                reader.step(n);
                ++n;
            }
        }
    }

protected:
    const PulseWindow* window_ = nullptr;
};

// Where a pulse ends: one past its byte in the file, and the tape time there.
inline BytePlace place_after(const Pulse& pulse) { return {pulse.offset + 1, pulse.tape_cycles + pulse.cycles}; }

// Where a run of pulses (a pilot, a leader) began, noted while its first
// pulse is still in the window: the run may outlast it.
struct RunStart {
    uint64_t pulse = 0;  // its number
    size_t offset = 0;
    uint64_t tape_cycles = 0;
};

inline RunStart run_start_at(const PulseWindow& window, uint64_t n) {
    const Pulse& first = window.at(n);
    return {n, first.offset, first.tape_cycles};
}
