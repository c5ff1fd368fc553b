// Stretches of tape no reader understood: pulses, not silence, that no
// block covers, long enough to matter (about half a second and more).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "container/pulse_reader.h"

// A pulse this long or longer is a pause, not part of a signal: loaders'
// pulses are a few hundred cycles, a one-byte pulse at most 2,040.
inline constexpr uint32_t kPausePulseCycles = 20000;

// Pulses between two pauses, as one pass over the tape meets them.
struct PulseRun {
    size_t offset = 0;          // file offset of its first pulse
    size_t end_offset = 0;      // one past its last pulse's bytes
    uint64_t start_cycles = 0;  // tape time where it begins
    uint64_t end_cycles = 0;    // and where its last pulse ends
    uint64_t pulses = 0;
};

// Collects the runs, a pulse at a time; cheap enough for the catalogue's
// own pass (inline: it runs for every pulse).
class PulseRuns {
public:
    void add(const Pulse& pulse) {
        if (pulse.cycles >= kPausePulseCycles) {
            open_ = false;
            return;
        }
        if (!open_) {
            runs_.push_back({pulse.offset, pulse.offset, pulse.tape_cycles, pulse.tape_cycles, 0});
            open_ = true;
        }
        PulseRun& run = runs_.back();
        // A long count takes four bytes, a one-byte pulse one (version 2:
        // the second half-wave's byte is the next pulse's to cover).
        run.end_offset = pulse.offset + (pulse.long_count ? 4 : 1);
        run.end_cycles = pulse.tape_cycles + pulse.cycles;
        ++run.pulses;
    }
    const std::vector<PulseRun>& runs() const { return runs_; }

private:
    std::vector<PulseRun> runs_;
    bool open_ = false;
};

// Where on the tape a block lies (pilot to trailer), in bytes and time.
struct CoveredSpan {
    size_t offset = 0;
    size_t end_offset = 0;
    uint64_t start_cycles = 0;
    uint64_t end_cycles = 0;
};

struct UnreadStretch {
    size_t offset = 0;
    size_t end_offset = 0;
    uint64_t start_cycles = 0;
    uint64_t end_cycles = 0;
    uint64_t pulses = 0;  // counted where the stretch is a whole run, else in proportion to its bytes
};

// The parts of the runs that no span covers and that last at least
// `shortest_cycles`, in tape order. Spans may come in any order and overlap.
std::vector<UnreadStretch> unread_stretches(const std::vector<PulseRun>& runs, std::vector<CoveredSpan> covered,
                                            uint64_t shortest_cycles);
