// Writes Cyberload tapes from the format's facts: the boot file whose
// header carries the loader's parameters enciphered, chains of F1 files
// (loader 2 among them), F2 files (loaders 3 and 4 among them), F3
// sub-blocks and F4 files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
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

// --- The later stages ---

// What a loader's code tells the stage it reads: its timer (in cycles),
// pilot and sync bytes.
struct CyberloadLoaderCode {
    uint16_t timer_cycles = 0;
    uint8_t pilot = 0;
    uint8_t sync = 0;
};

// Loader 2 (loads at kCyberloadLoader2Address), `size` bytes: its
// deciphering loop, then its code holding the timer, the compares and the
// F2 keys, enciphered from the loop's table. `area_bytes` is the loop's
// count: more than the file holds runs past its end.
std::vector<uint8_t> cyberload_loader2(const CyberloadLoaderCode& code, uint8_t key1, uint8_t key2,
                                       size_t size = 200, uint8_t area_bytes = 120);
// A loader 2 sent plain (no loop), naming one key and leaving F2 data plain.
std::vector<uint8_t> cyberload_loader2_single_key(const CyberloadLoaderCode& code, uint8_t key1, size_t size = 200);
// Loader 3 or 4 as an F2 file holds it: plain code naming its stage's
// timer, pilot and sync, after the loader's warning text.
std::vector<uint8_t> cyberload_stage_loader(const CyberloadLoaderCode& code, size_t size = 300);

// An F2 file: pilot, sync, start and size XOR key 1, the data XOR key 2,
// the closing $00 (where `closing`).
CyberloadPlaces append_cyberload_f2_file(std::vector<uint8_t>* out, const BitTiming& timing, uint8_t pilot,
                                         uint8_t sync, uint8_t key1, uint8_t key2, uint16_t start,
                                         const std::vector<uint8_t>& data, bool closing = true,
                                         size_t pilot_bytes = kCyberloadPilotBytes);

inline constexpr size_t kCyberloadF3PilotBytes = 8;
// An F3 sub-block of 1 to 256 bytes: pilot, sync, the 8-byte header whose
// check makes all bytes XOR to `xor_result`, the data.
CyberloadPlaces append_cyberload_f3_sub_block(std::vector<uint8_t>* out, const BitTiming& timing, uint8_t pilot,
                                              uint8_t sync, uint16_t start, const std::vector<uint8_t>& data,
                                              uint8_t xor_result = 0);

inline constexpr size_t kCyberloadF4PilotBytes = 8;
struct CyberloadF4File {
    std::string name;  // at most 16 characters, blank-padded
    uint16_t start = 0;
    std::vector<uint8_t> data;
    uint16_t threshold_field = 0x0120;  // the kThreshold and kFlagged forms
    uint8_t flag = 0x55;                // the kFlagged form
};
// An F4 file in `form`: pilot, sync, header, the data in pieces each with
// its XOR, the closing $00.
CyberloadPlaces append_cyberload_f4_file(std::vector<uint8_t>* out, const BitTiming& timing, uint8_t pilot,
                                         uint8_t sync, CyberloadF4Header form, const CyberloadF4File& file);
