// Which machine a tape is for, and so its clock: every tape time the
// toolbox shows is its cycles divided by that machine's clock. The TAP
// header's platform and video bytes say it first; the ROM loader's pulses,
// where they plainly belong to another machine, overrule them (real tapes
// carry zeros there whatever machine saved them).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "container/tap_file.h"
#include "model/tape_block.h"

enum class Machine : uint8_t { kC64, kVic20, kC16, kPet, kCbm500, kCbm600 };
enum class Video : uint8_t { kPal, kNtsc };

inline constexpr uint32_t kC64PalClock = 985248;

struct TapeMachine {
    Machine machine = Machine::kC64;
    Video video = Video::kPal;
    uint32_t clock_hz = kC64PalClock;
    // Set when the machine is not the one header bytes 13 and 14 name plainly:
    // one line saying what was read instead and why (empty otherwise).
    std::string note;
    // The C64/VIC-20 ROM loader's pulses as measured on the first block
    // with a long pilot, in 1/100 TAP units (0: none measured): the
    // pilot's short pulses, and the countdown's medium and long ones. What
    // the machine was told from, for a user to see why.
    uint32_t rom_short_centiunits = 0;
    uint32_t rom_medium_centiunits = 0;
    uint32_t rom_long_centiunits = 0;
};

// The widths of the ROM loader's short pulses each machine's tapes show,
// tape speed allowed for, in 1/100 TAP units: [from, below). The bands
// overlap; a tape keeps its header's machine unless its pilot lies outside
// that machine's band and inside another's.
struct RomBand {
    Machine machine;
    uint32_t from;
    uint32_t below;
};
inline constexpr RomBand kRomBands[] = {
    {Machine::kC64, 4450, 5200},    // the C64's ROM writes about 48
    {Machine::kVic20, 3950, 4750},  // the VIC-20's about 43.6
};

// Cycles a second, as the machine's tape routines count them.
uint32_t machine_clock(Machine machine, Video video);

const char* machine_name(Machine machine);  // "C64", "VIC-20", "C16/Plus4" ...
const char* video_label(Video video);       // "PAL", "NTSC"

// From header bytes 13 and 14: 2 (old NTSC) counts as NTSC, 3 (PAL-N) as
// PAL, an unknown platform as the C64 and an unknown video as PAL, each
// said in the note.
TapeMachine machine_from_header(uint8_t platform, uint8_t video);

// What the pulses say about the machine, found by the ROM loaders' readers.
struct MachineEvidence {
    bool c16_rom_blocks = false;   // the C16/Plus4 ROM loader's blocks were read
    bool cbm_rom_blocks = false;   // the C64/VIC-20 ROM loader's blocks were read
    // Mean width of the first long ROM pilot's pulses, in 1/100 TAP units
    // (0: none): the VIC-20's ROM writes about $2B, the C64's $30; and of
    // the same block's countdown's medium and long pulses.
    uint32_t rom_pilot_centiunits = 0;
    uint32_t rom_medium_centiunits = 0;
    uint32_t rom_long_centiunits = 0;
    // The first ROM header of a BASIC program: where it starts. $0801 is a
    // C64's BASIC, $1001, $0401 and $1201 a VIC-20's.
    bool has_basic_start = false;
    uint16_t basic_start = 0;
};

// The header's machine, or the one the pulses plainly show, with a note
// when they differ. The video standard is always the header's: the ROMs
// count cycles, so PAL and NTSC tapes carry the same values.
TapeMachine judge_machine(const TapeMachine& from_header, const MachineEvidence& evidence);

// The evidence the ROM loaders' blocks give.
MachineEvidence machine_evidence(const std::vector<TapeBlock>& blocks);

// A machine or video standard the user names, for a header that names the
// wrong one: it stands over both the header and the pulses.
struct MachineChoice {
    bool machine_given = false;
    Machine machine = Machine::kC64;
    bool video_given = false;
    Video video = Video::kPal;
};

// The machine for a scanned tape: the one chosen, else the header's,
// overruled where the blocks plainly show another; the C64 ROM loader's
// blocks are named the VIC-20's when the tape is a VIC-20's. The one place
// the VIC-20 naming is decided.
TapeMachine settle_machine(const TapHeaderFields& header, std::vector<TapeBlock>* blocks,
                           const MachineChoice& choice = {});

// "m:ss" at the given clock.
std::string format_tape_time(uint64_t cycles, uint32_t clock_hz);
// Seconds, rounded to the hundredth.
double tape_seconds(uint64_t cycles, uint32_t clock_hz);
