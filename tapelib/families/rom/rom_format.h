// The C64 ROM loader's tape format as its ROM writes it: pulse widths,
// pilot and sync lengths, the header's size and file types. Read by the
// ROM loader's detector and written by its encoder (writers/rom).
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/loader_family.h"

// Nominal pulse bytes (8 cycles each).
inline constexpr uint8_t kShortPulse = 0x30;
inline constexpr uint8_t kMediumPulse = 0x42;
inline constexpr uint8_t kLongPulse = 0x56;

// The same ROM routine at another clock writes other widths, in that
// machine's units.
struct RomPulseWidths {
    uint8_t short_pulse;
    uint8_t medium_pulse;
    uint8_t long_pulse;
};
inline constexpr RomPulseWidths kC64RomWidths = {kShortPulse, kMediumPulse, kLongPulse};
inline constexpr RomPulseWidths kVic20RomWidths = {0x2B, 0x3F, 0x53};

// Pilot lengths in short pulses, as the ROM writes them.
inline constexpr size_t kHeaderPilotPulses = 0x6A00;
inline constexpr size_t kDataPilotPulses = 0x1A00;
inline constexpr size_t kRepeatGapPulses = 0x4F;  // between a block and its repeat
inline constexpr size_t kTrailerPulses = 0x4E;    // after a repeat

// Quiet tape between two programs: two seconds, as one long count.
inline constexpr uint32_t kSilenceCycles = 2 * 985248;

inline constexpr size_t kHeaderBlockSize = 192;
inline constexpr size_t kSyncLength = 9;
inline constexpr uint8_t kFirstSyncStart = 0x89;   // counts down to $81
inline constexpr uint8_t kRepeatSyncStart = 0x09;  // counts down to $01

inline constexpr uint8_t kBasicProgramType = 1;       // relocatable, loads to $0801
inline constexpr uint8_t kMachineProgramType = 3;     // loads where it was saved
inline constexpr uint8_t kSequentialFileType = 4;     // a data file's header
// A block of a data file after its header: the header's format, the type
// byte then 191 bytes of the file.
inline constexpr uint8_t kSequentialRecordType = 2;
inline constexpr uint8_t kEndOfTapeType = 5;          // the ROM's search for a file stops at it
inline constexpr size_t kRecordDataBytes = kHeaderBlockSize - 1;
inline constexpr uint16_t kBasicStart = 0x0801;
// An unexpanded VIC-20's, and the C16/Plus4's.
inline constexpr uint16_t kVic20BasicStart = 0x1001;
inline constexpr uint16_t kC16BasicStart = 0x1001;

// What a ROM header's type byte says its file is, for people: "relocatable
// program", "program", "data file", "data file block", "end of tape"; ""
// for any other value.
inline const char* rom_header_type_name(uint8_t type) {
    switch (type) {
        case kBasicProgramType: return "relocatable program";
        case kMachineProgramType: return "program";
        case kSequentialFileType: return "data file";
        case kSequentialRecordType: return "data file block";
        case kEndOfTapeType: return "end of tape";
        default: return "";
    }
}

inline bool is_rom_loader(LoaderFamily family) {
    return family == LoaderFamily::kRomLoader || family == LoaderFamily::kVic20RomLoader ||
           family == LoaderFamily::kC16RomLoader;
}

// Where the ROM loads a relocatable program (loaded as LOAD "NAME" does)
// on the machine whose ROM loader wrote it: the start of BASIC. The
// VIC-20's is an unexpanded one's; with 3K of expansion it is $0401, with
// 8K or more $1201.
inline uint16_t relocatable_load_address(LoaderFamily family) {
    return family == LoaderFamily::kC16RomLoader     ? kC16BasicStart
           : family == LoaderFamily::kVic20RomLoader ? kVic20BasicStart
                                                     : kBasicStart;
}
