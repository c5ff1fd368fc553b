// Finds the blocks of loaders no row of decoding/two_width/rows.h describes: every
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

struct ScanEvents;

// 32 bytes: the shortest pilot a loader writes that must be found.
inline constexpr uint32_t kMinPilotPulses = 256;
// Two bytes in turn repeat every sixteen pulses; one byte repeats every
// eight, so every sixteen too.
inline constexpr uint32_t kPilotPeriod = 16;
inline constexpr size_t kDetectorHistory = 1024;  // pulses looked back at, at most
// Pulses before a pilot kept to tell which regime it follows.
inline constexpr uint32_t kLookBehind = 32;

// The finder as a detector: the catalog runs it after every family's.
std::unique_ptr<FamilyDetector> make_unknown_loader_finder(ScanEvents* events);
