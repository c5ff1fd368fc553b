#include "catalogue/unread_stretches.h"

#include <algorithm>

std::vector<UnreadStretch> unread_stretches(const std::vector<PulseRun>& runs, std::vector<CoveredSpan> covered,
                                            uint64_t shortest_cycles) {
    std::sort(covered.begin(), covered.end(),
              [](const CoveredSpan& a, const CoveredSpan& b) { return a.offset < b.offset; });
    std::vector<UnreadStretch> stretches;
    size_t first = 0;  // the first span that may reach into the run
    for (const PulseRun& run : runs) {
        while (first < covered.size() && covered[first].end_offset <= run.offset) ++first;
        // Walk the run from its start, stepping over each span inside it.
        size_t at = run.offset;
        uint64_t at_cycles = run.start_cycles;
        const auto keep = [&](size_t end, uint64_t end_cycles) {
            if (end <= at || end_cycles < at_cycles + shortest_cycles) return;
            const size_t bytes = run.end_offset - run.offset;
            const uint64_t pulses = end - at == bytes ? run.pulses : run.pulses * (end - at) / (bytes > 0 ? bytes : 1);
            stretches.push_back({at, end, at_cycles, end_cycles, pulses});
        };
        for (size_t i = first; i < covered.size() && covered[i].offset < run.end_offset; ++i) {
            const CoveredSpan& span = covered[i];
            if (span.end_offset <= at) continue;
            if (span.offset > at) keep(span.offset, span.start_cycles);
            if (span.end_offset > at) {
                at = span.end_offset;
                at_cycles = std::max(at_cycles, span.end_cycles);
            }
        }
        if (at < run.end_offset) keep(run.end_offset, run.end_cycles);
    }
    return stretches;
}
