// Every loader family's reader is a detector fed every pulse of the tape,
// in batches, through the shared window (container/pulse_reader.h); the
// blocks it reads go to ScanEvents. A new family is a new detector file
// and a new row in kFamilyRows (catalogue/family_table.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "model/loader_family.h"
#include "container/pulse_reader.h"

struct ScanEvents;

class FamilyDetector {
public:
    virtual ~FamilyDetector() = default;
    // Pulses numbered [from, end) of the window, in file order; the window
    // still holds the kWindowHistory pulses before `from`.
    virtual void steps(const PulseWindow& window, uint64_t from, uint64_t end) = 0;
    // At the end of the tape: `end_offset` is the file's size, `end_cycles`
    // the tape time there.
    virtual void finish(size_t end_offset, uint64_t end_cycles) = 0;
};

