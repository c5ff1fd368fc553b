// Writes Cyberload F1 tapes from the format's facts: the boot file whose
// header carries the loader's parameters enciphered, and chains of files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "families/boot_keyed/cyberload.h"
#include "writers/rom/rom_encoder.h"

// `boot`'s ROM header with the loader's threshold (in cycles), pilot and
// sync bytes put in its spare area, which is then enciphered.
std::vector<uint8_t> cyberload_boot_header(const TapeProgram& boot, uint16_t threshold_cycles, uint8_t pilot,
                                           uint8_t sync);
// `size` bytes of boot program bearing the loader's name.
std::vector<uint8_t> cyberload_boot_body(size_t size);

struct CyberloadFile {
    uint8_t offset = 0;  // from the end of the file before (kCyberloadFirstEnd for the first)
    std::vector<uint8_t> data;
};

struct CyberloadPlaces {
    size_t offset = 0, data_offset = 0, end_offset = 0;
};

inline constexpr size_t kCyberloadPilotBytes = 128;

// The pilot, the sync, then the files; the last one's trailing byte.
// Places are indices into `out`: each file from where the one before
// ended (the first from the pilot), its end after its last bit (the last
// file's after the trailing byte).
std::vector<CyberloadPlaces> append_cyberload_chain(std::vector<uint8_t>* out, const BitTiming& timing,
                                                    uint8_t pilot, uint8_t sync,
                                                    const std::vector<CyberloadFile>& files,
                                                    size_t pilot_bytes = kCyberloadPilotBytes);
