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

const ClockRow& clock_row(Machine machine) {
    for (const ClockRow& row : kClocks) {
        if (row.machine == machine) return row;
    }
    return kClocks[0];
}

// Below this mean pilot width (1/100 units) a ROM pilot is a VIC-20's, from
// this one up a C64's; between them the width says nothing.
constexpr uint32_t kVicPilotBelow = 4550;
constexpr uint32_t kC64PilotFrom = 4650;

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

TapeMachine judge_machine(const TapeMachine& from_header, const MachineEvidence& evidence) {
    Machine seen = from_header.machine;
    std::string why;
    if (evidence.c16_rom_blocks && !evidence.cbm_rom_blocks) {
        seen = Machine::kC16;
        why = "its pulses are the C16/Plus4 ROM loader's";
    } else if (evidence.cbm_rom_blocks && !evidence.c16_rom_blocks) {
        const uint32_t width = evidence.rom_pilot_centiunits;
        const bool narrow = width != 0 && width < kVicPilotBelow;
        const bool broad = width >= kC64PilotFrom;
        // The BASIC start decides where the width leaves room for doubt;
        // where both speak they must agree.
        const bool vic_start = evidence.has_basic_start && vic_basic_start(evidence.basic_start);
        const bool c64_start = evidence.has_basic_start && evidence.basic_start == 0x0801;
        char width_text[112];
        snprintf(width_text, sizeof width_text,
                 "pilot pulses of %u.%u units (the VIC-20's ROM writes about 43, the C64's 48)",
                 static_cast<unsigned>(width / 100), static_cast<unsigned>(width % 100 / 10));
        char start_text[64];
        snprintf(start_text, sizeof start_text, "BASIC start $%04X", evidence.basic_start);
        std::string reasons;
        const auto add = [&](bool shown, const std::string& reason) {
            if (shown) reasons += (reasons.empty() ? "" : ", ") + reason;
        };
        if ((narrow && !c64_start) || (vic_start && !broad)) {
            seen = Machine::kVic20;
            add(vic_start, std::string("a VIC-20's ") + start_text);
            add(narrow, width_text);
        } else if ((broad && !vic_start) || (c64_start && !narrow)) {
            seen = Machine::kC64;
            add(c64_start, std::string("a C64's ") + start_text);
            add(broad, width_text);
        }
        why = "its ROM loader's files have " + reasons;
        if (seen != Machine::kC64 && seen != Machine::kVic20) {
            seen = Machine::kC64;
            why = "its pulses are the C64 ROM loader's";
        }
    }
    if (seen == from_header.machine) return from_header;
    TapeMachine result = from_header;
    result.machine = seen;
    result.clock_hz = machine_clock(seen, from_header.video);
    std::string line = "read as a " + with_clock(seen, from_header.video) + " tape, not the header's " +
                       machine_name(from_header.machine) + ": " + why;
    result.note = from_header.note.empty() ? line : from_header.note + "; " + line;
    return result;
}

MachineEvidence machine_evidence(const std::vector<TapeBlock>& blocks) {
    // Pilots shorter than this say too little about their width.
    constexpr uint32_t kTellingPilot = 256;
    MachineEvidence evidence;
    for (const TapeBlock& block : blocks) {
        if (block.family == LoaderFamily::kC16RomLoader) evidence.c16_rom_blocks = true;
        if (block.family != LoaderFamily::kRomLoader && block.family != LoaderFamily::kVic20RomLoader) continue;
        evidence.cbm_rom_blocks = true;
        if (evidence.rom_pilot_centiunits == 0 && block.pilot_pulses >= kTellingPilot && block.pilot_span_cycles > 0) {
            evidence.rom_pilot_centiunits =
                static_cast<uint32_t>(block.pilot_span_cycles * 100 / (uint64_t{8} * block.pilot_pulses));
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
    if (choice.machine_given || choice.video_given) {
        if (choice.machine_given) machine.machine = choice.machine;
        if (choice.video_given) machine.video = choice.video;
        machine.clock_hz = machine_clock(machine.machine, machine.video);
        machine.note = std::string("as chosen; the header says ") + machine_name(from_header.machine) + " " +
                       video_label(from_header.video);
    }
    const LoaderFamily rom = machine.machine == Machine::kVic20 ? LoaderFamily::kVic20RomLoader : LoaderFamily::kRomLoader;
    for (TapeBlock& block : *blocks) {
        if (block.family == LoaderFamily::kRomLoader || block.family == LoaderFamily::kVic20RomLoader) block.family = rom;
    }
    return machine;
}

std::string format_tape_time(uint64_t cycles, uint32_t clock_hz) {
    const uint64_t seconds = cycles / (clock_hz == 0 ? kC64PalClock : clock_hz);
    char text[48];
    snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(seconds / 60),
             static_cast<unsigned long long>(seconds % 60));
    return text;
}

double tape_seconds(uint64_t cycles, uint32_t clock_hz) {
    return std::round(static_cast<double>(cycles) * 100.0 / (clock_hz == 0 ? kC64PalClock : clock_hz)) / 100.0;
}
