/*
 * Works out which machine a tape is for, and so the clock its cycle counts are divided by.
 * settle_machine runs the chain: machine_from_header reads the header's platform and video bytes,
 * and machine_evidence gathers what the scanned ROM-loader blocks show. judge_machine (through
 * judge_cbm_rom for C64/VIC-20 pulses) may then put another machine in place of the header's, and
 * a user's MachineChoice overrides both. kClocks serves the name and clock lookups, and its row
 * order gives the platform byte its meaning.
 */
#include "model/tape_machine.h"

#include <cmath>
#include <cstdio>

namespace {

struct ClockRow {
    Machine machine;
    const char* name;
    uint32_t pal;
    uint32_t ntsc;
};

// The C16/Plus4's values count its TED timers, at half the CPU's fast clock.
constexpr ClockRow kClocks[] = {
    {Machine::kC64, "C64", 985248, 1022727},
    {Machine::kVic20, "VIC-20", 1108405, 1022727},
    {Machine::kC16, "C16/Plus4", 886724, 894886},
    {Machine::kPet, "PET", 1000000, 1000000},
    {Machine::kCbm500, "CBM-II 500", 985248, 1022730},
    {Machine::kCbm600, "CBM-II 600/700", 2000000, 2000000},
};

// Linear search of kClocks; a Machine value with no row falls back to the first row, the C64's.
const ClockRow& clock_row(Machine machine) {
    for (const ClockRow& row : kClocks) {
        if (row.machine == machine) return row;
    }
    return kClocks[0];
}

bool vic_basic_start(uint16_t start) { return start == 0x1001 || start == 0x0401 || start == 0x1201; }

std::string with_clock(Machine machine, Video video) {
    char text[96];
    snprintf(text, sizeof text, "%s %s", machine_name(machine), video_label(video));
    return text;
}

}  // namespace

uint32_t machine_clock(Machine machine, Video video) {
    const ClockRow& row = clock_row(machine);
    return video == Video::kPal ? row.pal : row.ntsc;
}

const char* machine_name(Machine machine) { return clock_row(machine).name; }

const char* video_label(Video video) { return video == Video::kPal ? "PAL" : "NTSC"; }

// The platform byte is used as a row index into kClocks, so the table's order is the byte's
// meaning (0 the C64 up to 5 the CBM-II 600/700). A byte of 6 or more keeps TapeMachine's default
// C64. Each oddity appends its phrase, joined by "; ": platform 9 with video 3 gives "platform
// byte 9 is unknown: read as a C64's; video byte 3 (PAL-N) counted as PAL".
TapeMachine machine_from_header(uint8_t platform, uint8_t video) {
    TapeMachine result;
    std::string note;
    if (platform < sizeof kClocks / sizeof kClocks[0]) {
        result.machine = kClocks[platform].machine;
    } else {
        note = "platform byte " + std::to_string(platform) + " is unknown: read as a C64's";
    }
    switch (video) {
        case 0: result.video = Video::kPal; break;
        case 1: result.video = Video::kNtsc; break;
        case 2:
            result.video = Video::kNtsc;
            note += std::string(note.empty() ? "" : "; ") + "video byte 2 (old NTSC) counted as NTSC";
            break;
        case 3:
            result.video = Video::kPal;
            note += std::string(note.empty() ? "" : "; ") + "video byte 3 (PAL-N) counted as PAL";
            break;
        default:
            result.video = Video::kPal;
            note += std::string(note.empty() ? "" : "; ") + "video byte " + std::to_string(video) +
                    " is unknown: counted as PAL";
            break;
    }
    result.clock_hz = machine_clock(result.machine, result.video);
    result.note = note;
    return result;
}

namespace {

const RomBand* rom_band(Machine machine) {
    for (const RomBand& band : kRomBands) {
        if (band.machine == machine) return &band;
    }
    return nullptr;
}

// Half-open: with the C64's band [4450, 5200), a width of 5200 lies outside it; a null band holds
// nothing.
bool in_band(const RomBand* band, uint32_t width) {
    return band != nullptr && width >= band->from && width < band->below;
}

// One decimal, with the hundredths dropped rather than rounded: 4459 gives "44.5", and 5200 gives
// "52.0".
std::string units_text(uint32_t centiunits) {
    char text[24];
    snprintf(text, sizeof text, "%u.%u", static_cast<unsigned>(centiunits / 100),
             static_cast<unsigned>(centiunits % 100 / 10));
    return text;
}

std::string band_text(const RomBand& band) {
    return std::string(machine_name(band.machine)) + "'s band (" + units_text(band.from) + "-" +
           units_text(band.below) + ")";
}

// The C64's or the VIC-20's, for a tape of their ROM loader: the header's
// machine unless the pilot's width lies outside its band and inside the
// other's; where the width fits both or is unknown, a BASIC start that
// only the other machine has decides. *why: the reason, when it is not
// the header's.
Machine judge_cbm_rom(Machine header, const MachineEvidence& evidence, std::string* why) {
    const uint32_t width = evidence.rom_pilot_centiunits;
    const bool vic_start = evidence.has_basic_start && vic_basic_start(evidence.basic_start);
    const bool c64_start = evidence.has_basic_start && evidence.basic_start == 0x0801;
    char start_text[80];
    snprintf(start_text, sizeof start_text, "BASIC start $%04X, a %s's", evidence.basic_start,
             vic_start ? "VIC-20" : "C64");
    const std::string pilot = "pilot pulses of " + units_text(width) + " units";
    const RomBand* own = rom_band(header);
    // First test: a measured width outside the header machine's band goes to the first band in
    // kRomBands that holds it. With a C64 header and a width of 4300, the width is below the C64's
    // 4450 but inside the VIC-20's [3950, 4750), so the result is the VIC-20. A width of 0 means
    // none was measured and skips this test.
    if (width != 0 && !in_band(own, width)) {
        for (const RomBand& band : kRomBands) {
            if (!in_band(&band, width)) continue;
            *why = "its ROM loader's " + pilot + " lie in the " + band_text(band) +
                   (own != nullptr ? ", outside the " + band_text(*own) : std::string());
            const bool start_agrees = (vic_start && band.machine == Machine::kVic20) ||
                                      (c64_start && band.machine == Machine::kC64);
            if (start_agrees) *why += "; " + std::string(start_text);
            return band.machine;
        }
    }
    // Second test: a known start names the C64 or the VIC-20, and it beats the header only where
    // the width is unknown or lies in that machine's band too. A C64 header with width 4600 (in
    // both bands) and start $1001 gives the VIC-20.
    const Machine started = vic_start ? Machine::kVic20 : c64_start ? Machine::kC64 : header;
    if (started != header && (width == 0 || in_band(rom_band(started), width))) {
        *why = "its ROM loader's files have a " + std::string(start_text) +
               (width != 0 ? ", and " + pilot + " fit both machines" : std::string());
        return started;
    }
    if (own != nullptr) return header;
    // Another machine's header over these pulses, and neither the width
    // nor a BASIC start names one of the two: the C64's.
    *why = width != 0 ? "its ROM loader's " + pilot + " fit no machine's band: read as the C64's"
                      : "its pulses are the C64 ROM loader's";
    return Machine::kC64;
}

}  // namespace

// The machine is judged only when one ROM family's blocks appear alone. C16/Plus4 blocks alone
// name the C16/Plus4 outright, and C64/VIC-20 blocks alone go to judge_cbm_rom. When both or
// neither appear, the header's machine stays.
TapeMachine judge_machine(const TapeMachine& from_header, const MachineEvidence& evidence) {
    Machine seen = from_header.machine;
    std::string why;
    if (evidence.c16_rom_blocks && !evidence.cbm_rom_blocks) {
        seen = Machine::kC16;
        why = "its pulses are the C16/Plus4 ROM loader's";
    } else if (evidence.cbm_rom_blocks && !evidence.c16_rom_blocks) {
        seen = judge_cbm_rom(from_header.machine, evidence, &why);
    }
    TapeMachine result = from_header;
    result.rom_short_centiunits = evidence.rom_pilot_centiunits;
    result.rom_medium_centiunits = evidence.rom_medium_centiunits;
    result.rom_long_centiunits = evidence.rom_long_centiunits;
    if (seen == from_header.machine) return result;
    result.machine = seen;
    result.clock_hz = machine_clock(seen, from_header.video);
    std::string line = "read as a " + with_clock(seen, from_header.video) + " tape, not the header's " +
                       machine_name(from_header.machine) + ": " + why;
    result.note = from_header.note.empty() ? line : from_header.note + "; " + line;
    return result;
}

// Only the first C64/VIC-20 ROM block with a long enough pilot is measured, and only the first
// qualifying header block gives the BASIC start; later blocks change neither.
MachineEvidence machine_evidence(const std::vector<TapeBlock>& blocks) {
    // Pilots shorter than this say too little about their width.
    constexpr uint32_t kTellingPilot = 256;
    MachineEvidence evidence;
    for (const TapeBlock& block : blocks) {
        if (block.family == LoaderFamily::kC16RomLoader) evidence.c16_rom_blocks = true;
        if (block.family != LoaderFamily::kRomLoader && block.family != LoaderFamily::kVic20RomLoader) continue;
        evidence.cbm_rom_blocks = true;
        if (evidence.rom_pilot_centiunits == 0 && block.pilot_pulses >= kTellingPilot && block.pilot_span_cycles > 0) {
            // Eight cycles to a TAP unit: a pilot of 256 pulses spanning 98304 cycles gives
            // 98304*100/2048 = 4800, that is 48.0 units.
            evidence.rom_pilot_centiunits =
                static_cast<uint32_t>(block.pilot_span_cycles * 100 / (uint64_t{8} * block.pilot_pulses));
            evidence.rom_medium_centiunits = block.medium_centiunits;
            evidence.rom_long_centiunits = block.long_centiunits;
        }
        if (!evidence.has_basic_start && block.kind == BlockKind::kHeader && block.has_range && block.type == 1) {
            evidence.has_basic_start = true;
            evidence.basic_start = block.range_start;
        }
    }
    return evidence;
}

TapeMachine settle_machine(const TapHeaderFields& header, std::vector<TapeBlock>* blocks,
                           const MachineChoice& choice) {
    const TapeMachine from_header = machine_from_header(header.platform, header.video);
    TapeMachine machine = judge_machine(from_header, machine_evidence(*blocks));
    // A user's choice replaces the judged machine or video, and the note is rewritten to name the
    // header's values; the evidence-based note is dropped.
    if (choice.machine_given || choice.video_given) {
        if (choice.machine_given) machine.machine = choice.machine;
        if (choice.video_given) machine.video = choice.video;
        machine.clock_hz = machine_clock(machine.machine, machine.video);
        machine.note = std::string("as chosen; the header says ") + machine_name(from_header.machine) + " " +
                       video_label(from_header.video);
    }
    // This changes the caller's blocks: both ROM-loader families are renamed to one, the VIC-20's
    // for a VIC-20 and the C64's for every other machine.
    const LoaderFamily rom = machine.machine == Machine::kVic20 ? LoaderFamily::kVic20RomLoader : LoaderFamily::kRomLoader;
    for (TapeBlock& block : *blocks) {
        if (block.family == LoaderFamily::kRomLoader || block.family == LoaderFamily::kVic20RomLoader) block.family = rom;
    }
    return machine;
}

std::string format_tape_time(uint64_t cycles, uint32_t clock_hz) {
    // Whole seconds, truncated; a zero clock falls back to the C64 PAL clock. 73893600 cycles at
    // 985248 Hz are 75 seconds, shown as "1:15".
    const uint64_t seconds = cycles / (clock_hz == 0 ? kC64PalClock : clock_hz);
    char text[48];
    snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(seconds / 60),
             static_cast<unsigned long long>(seconds % 60));
    return text;
}

double tape_seconds(uint64_t cycles, uint32_t clock_hz) {
    return std::round(static_cast<double>(cycles) * 100.0 / (clock_hz == 0 ? kC64PalClock : clock_hz)) / 100.0;
}
