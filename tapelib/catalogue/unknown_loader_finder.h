// Finds the blocks of loaders no row of two_width_rows.h describes: every
// block that begins with a pilot, a run of one repeated byte, or of two
// bytes taking turns, under a two-width encoding. Whatever the bytes, their
// alignment and the bit order, such a run repeats its pulse widths every
// sixteen pulses (every eight for one byte). It is a pilot when
//
// - it lasts kMinPilotPulses or more, with one or two widths in it;
// - it begins where a load can begin: after silence, after the end of a
//   block a named family read, or where the widths change from another
//   regime. A run of equal bytes inside a block's data lies between pulses
//   of its own two widths, and is no pilot;
// - bytes follow it in the same two widths: a tone followed by silence or
//   by fading pulses is no block.
//
// A cheap loose match of each pulse with the one sixteen before finds a
// run; its sixteen widths are then followed closely, drifting with the
// tape. The block ends where the silence after it starts, where its two
// widths give way to other pulses, or where the next pilot begins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "decoding/detector.h"
#include "container/pulse_reader.h"
#include "model/tape_block.h"

struct ScanEvents;

// 32 bytes: the shortest pilot a loader writes that must be found.
inline constexpr uint32_t kMinPilotPulses = 256;
// Two bytes in turn repeat every sixteen pulses; one byte repeats every
// eight, so every sixteen too.
inline constexpr uint32_t kPilotPeriod = 16;
inline constexpr size_t kDetectorHistory = 1024;  // pulses looked back at, at most
// Pulses before a pilot kept to tell which regime it follows.
inline constexpr uint32_t kLookBehind = 32;

struct UnknownLoaderFinder {
    enum class Phase : uint8_t {
        kSeek,    // no run: each pulse compared loosely with the one sixteen before
        kFollow,  // in a run: each pulse compared with its phase's width
        kEnding,  // a pulse broke the run: a stray one, or the pilot's end?
        kVerify,  // the pilot ended: do bytes of its widths follow?
    };

    ScanEvents* events = nullptr;
    const PulseWindow* window = nullptr;
    uint64_t pulses = 0;  // pulses seen: the number of the next one
    Phase phase = Phase::kSeek;

    // Pulses in a row alike to the one sixteen before them, and the widths
    // of the last sixteen (0: unusable).
    uint32_t alike_run = 0;
    uint8_t last_units[kPilotPeriod] = {};

    // The run followed: the width per phase (256ths of a TAP unit), the
    // pulse number phase 0 counts from, its one or two widths.
    int32_t reference256[kPilotPeriod] = {};
    uint64_t origin = 0;
    int32_t short256 = 0;
    int32_t long256 = 0;  // == short256 for a run of one width
    uint64_t pilot_start = 0;  // its first pulse, and that pulse's place
    size_t pilot_offset = 0;
    uint64_t pilot_cycles = 0;
    // The pulse that broke the run, and the pulses seen since.
    uint64_t break_pulse = 0;
    size_t break_offset = 0;
    uint32_t since_break = 0;
    // Widths of the pulses before the pilot, newest first, back to silence,
    // a named block's end or kLookBehind pulses (0: a glitch).
    uint8_t before_units[kLookBehind] = {};
    uint32_t before_count = 0;

    // The unknown block that is running: which widths are its, which of
    // the last sixteen pulses were not (a bit each, newest lowest), and
    // where the last pulse that still belonged to it ended.
    bool block_open = false;
    TapeBlock open_block;
    uint8_t block_fits[256] = {};
    // The same as spans of widths, [fits_lowest[i], fits_above[i]), for
    // reading eight pulses at once (the two widths' bands, perhaps one).
    uint32_t fits_lowest[2] = {256, 256};
    uint32_t fits_above[2] = {256, 256};
    uint32_t misfit_bits = 0;
    uint32_t misfit_count = 0;  // bits set in misfit_bits
    uint64_t good_end_cycles = 0;
    size_t good_end_offset = 0;
    // The block's pulses ended while a run that began inside it was being
    // followed: it ends where that run's pilot begins if the run proves a
    // pilot, else at its last pulse (it is not tracked meanwhile).
    bool close_held = false;
};

void start_unknown_loader_finder(UnknownLoaderFinder* detector, ScanEvents* events, const PulseWindow* window);
// Pulses number detector->pulses up to `end` (exclusive) of the window, in
// file order; the window holds kDetectorHistory pulses before them too.
void unknown_loader_finder_steps(UnknownLoaderFinder* detector, uint64_t end);
// At the end of the tape.
void unknown_loader_finder_finish(UnknownLoaderFinder* detector);

// The finder as a detector: the catalog runs it after every family's.
std::unique_ptr<FamilyDetector> make_unknown_loader_finder(ScanEvents* events);
