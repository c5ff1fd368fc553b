// The recording reader on arbitrary input: as a file (WAV, FLAC or anything
// libsndfile may take it for), and as raw float samples straight into the
// edge reader and the TAP writer. No crash, no hang, edges in time order,
// tape time that keeps to the recording's, and a catalog whose blocks lie
// inside the TAP it describes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/scratch_file.h"
#include "recording/edge_reader.h"
#include "recording/recording_reader.h"
#include "recording/tap_pulse_writer.h"
#include "container/tap_file.h"
#include "catalogue/tape_catalog.h"

namespace {

void check_catalog(const TapeCatalog& catalog) {
    for (const CatalogEntry& entry : catalog.entries) {
        for (const TapeBlock& block : entry.blocks) {
            if (block.offset < kTapHeaderBytes || block.end_offset > catalog.file_size) abort();
            if (block.end_cycles < block.start_cycles || block.end_cycles > catalog.total_cycles) abort();
        }
    }
}

// The samples as they come, 4 bytes each, at a rate the first byte picks.
void samples_straight(const uint8_t* data, size_t size) {
    const double rate = 8000.0 * (1 + data[0] % 12);
    std::vector<float> samples((size - 1) / 4);
    if (!samples.empty()) memcpy(samples.data(), data + 1, samples.size() * 4);
    EdgeFrontEnd front(rate);
    std::vector<HalfWave> waves;
    // In two pieces, as chunks come.
    const size_t half = samples.size() / 2;
    front.run(samples.data(), half, 0, &waves);
    front.run(samples.data() + half, samples.size() - half, half, &waves);
    front.finish(&waves);
    for (size_t i = 1; i < waves.size(); ++i) {
        if (!(waves[i].at >= waves[i - 1].at) || !(waves[i].reach >= 0)) abort();
    }
    const uint8_t version = data[0] & 0x80 ? 2 : 1;
    for (const float level : {0.12f, 0.3f}) {
        EdgeReading reading(level);
        std::vector<Edge> edges;
        reading.run(waves, &edges);
        TapPulseWriter writer(rate, kC64PalClock, version);
        for (size_t i = 0; i < edges.size(); ++i) {
            if (i > 0 && (!(edges[i].at > edges[i - 1].at) || edges[i].direction == edges[i - 1].direction)) abort();
            writer.add({edges[i].at, edges[i].direction, (data[0] & 0x40) != 0});
        }
        writer.finish(static_cast<double>(samples.size()));
        std::vector<uint8_t> tap;
        write_tap_header(&tap, version, static_cast<uint32_t>(writer.bytes().size()));
        tap.insert(tap.end(), writer.bytes().begin(), writer.bytes().end());
        const TapeCatalog catalog = catalog_tape_bytes(tap.data(), tap.size());
        check_catalog(catalog);
        // Tape time keeps to the recording's: rounding is carried over, but
        // for half-waves shorter than a unit, which are kept as one unit.
        const double most = static_cast<double>(samples.size()) * kC64PalClock / rate +
                            8.0 * static_cast<double>(edges.size() + 2);
        if (static_cast<double>(catalog.total_cycles) > most) abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string scratch = make_scratch_file("recording");
    if (size == 0) return 0;
    samples_straight(data, size);
    if (!write_whole_file(scratch.c_str(), std::vector<uint8_t>(data, data + size))) abort();
    RecordingRead read;
    std::string reason;
    if (read_recording(scratch.c_str(), {}, &read, &reason)) {
        check_catalog(read.catalog);
        if (read.catalog.file_size < kTapHeaderBytes) abort();
    } else if (reason.empty()) {
        abort();  // a failure always says why
    }
    return 0;
}
