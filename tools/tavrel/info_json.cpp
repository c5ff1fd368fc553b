/*
 * Builds one ordered JSON object for a catalogued tape: the header bytes turned into names, the
 * machine and its clock, every file with its blocks, the stretches no reader understood, and the
 * problems found. json_of drives it, calling the name helpers for each field and the helpers in
 * the anonymous namespace for each file. Every time in seconds comes from tape_seconds with the
 * one clock taken from the catalog's machine. A recording, when given, adds a "recording" object
 * and a "read_with" label on each block; for a TAP it is null and those keys are absent rather
 * than null.
 */
#include "info_json.h"

#include "tape_check.h"

#include <cinttypes>
#include <cstdio>

#include "model/player_tally.h"
#include "decoding/scan_events.h"
#include "container/tap_header_check.h"
#include "families/rom/rom_format.h"

// Only bytes 0 to 5 have names; any other byte gives "unknown", so an odd header still prints.
const char* platform_name(uint8_t platform) {
    switch (platform) {
        case 0: return "C64";
        case 1: return "VIC-20";
        case 2: return "C16/Plus4";
        case 3: return "PET";
        case 4: return "C5x0";
        case 5: return "C6x0/C7x0";
        default: return "unknown";
    }
}

const char* video_name(uint8_t video) {
    switch (video) {
        case 0: return "PAL";
        case 1: return "NTSC";
        case 2: return "old NTSC";
        case 3: return "PAL-N";
        default: return "unknown";
    }
}

// Twelve bytes hold the eight padded digits and the terminator; for example 0x1a2b prints as
// "00001a2b".
std::string crc_text(uint32_t crc) {
    char text[12];
    snprintf(text, sizeof text, "%08" PRIx32, crc);
    return text;
}

std::string reading_of(const RecordingRead* recording, const TapeBlock& block) {
    // A null recording gives "", so callers can pass the pointer through without checking it.
    if (recording == nullptr) return "";
    // setting_of_block picks which of the recording's edge settings read this block; that
    // setting's label is returned.
    return reading_label(recording->settings[setting_of_block(*recording, block)]);
}

namespace {

// Widths are kept in hundredths of a TAP unit; 3650 gives 36.5.
double units(uint32_t centiunits) { return static_cast<double>(centiunits) / 100.0; }

// The C64/VIC-20 ROM loader's pulses as measured, in TAP units: what the
// machine was told from (null where no ROM block had a long pilot).
nlohmann::ordered_json rom_widths(const TapeMachine& machine) {
    // A zero short width stands for no measurement, and the whole object is then null; a zero
    // medium or long width alone becomes null for that width only.
    if (machine.rom_short_centiunits == 0) return nullptr;
    const auto width = [](uint32_t centiunits) {
        return centiunits == 0 ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(units(centiunits));
    };
    return {{"short", width(machine.rom_short_centiunits)},
            {"medium", width(machine.rom_medium_centiunits)},
            {"long", width(machine.rom_long_centiunits)}};
}

// Each machine's band of short widths, [from, below) in TAP units.
nlohmann::ordered_json rom_bands() {
    nlohmann::ordered_json bands = nlohmann::ordered_json::object();
    // Keyed by machine_name, each value a two-element [from, below] array; a later band whose
    // machine has the same name replaces the earlier one.
    for (const RomBand& band : kRomBands) bands[machine_name(band.machine)] = {units(band.from), units(band.below)};
    return bands;
}

// A ROM loader's file: what its first header-format block's type byte
// says it is (null for other loaders' files, and where none is read).
const TapeBlock* typed_block(const CatalogEntry& entry) {
    // The first block with a non-zero type wins, so a type of 0 is taken as no type having been
    // read.
    if (!is_rom_loader(entry.family)) return nullptr;
    for (const TapeBlock& block : entry.blocks) {
        if (block.type != 0) return &block;
    }
    return nullptr;
}

nlohmann::ordered_json header_type(const CatalogEntry& entry) {
    const TapeBlock* block = typed_block(entry);
    // An empty name means the type byte has no known name, and null is written instead of "".
    if (block == nullptr || rom_header_type_name(block->type)[0] == '\0') return nullptr;
    return rom_header_type_name(block->type);
}

// A relocatable program: where the ROM loads it on its machine, the start
// of BASIC, whatever its header names (null for any other file).
nlohmann::ordered_json loads_at(const CatalogEntry& entry) {
    const TapeBlock* block = typed_block(entry);
    // The address comes from the loader family, not from the block's own start address, since the
    // ROM relocates such a program.
    if (block == nullptr || block->type != kBasicProgramType) return nullptr;
    return relocatable_load_address(entry.family);
}

}  // namespace

nlohmann::ordered_json json_of(const std::string& path, const TapeCatalog& catalog, const RecordingRead* recording) {
    using json = nlohmann::ordered_json;
    const TapHeaderFields& header = catalog.header;
    // Read once, so the file, stretch and total times all use the same clock.
    const uint32_t clock = catalog.machine.clock_hz;
    json tape = {
        {"tape", path},
        {"signature", signature_text(header)},
        {"tap_version", header.version},
        {"platform", platform_name(header.platform)},
        {"video", video_name(header.video)},
        {"machine", machine_name(catalog.machine.machine)},
        {"machine_video", video_label(catalog.machine.video)},
        {"machine_note", catalog.machine.note.empty() ? json(nullptr) : json(catalog.machine.note)},
        {"clock_hz", clock},
        {"rom_widths", rom_widths(catalog.machine)},
        {"rom_bands", rom_bands()},
        {"size", catalog.file_size},
        {"length_field", header.length_field},
        {"total_cycles", catalog.total_cycles},
        {"total_seconds", tape_seconds(catalog.total_cycles, clock)},
        {"header_problems", catalog.header_problems},
    };
    if (recording != nullptr) {
        tape["recording"] = {
            {"format", recording->format.description},
            {"sample_rate", static_cast<uint32_t>(recording->format.sample_rate)},
            {"channels", recording->format.channels},
            {"channel_read", recording->channel},
            {"read_with", reading_label(recording->settings[recording->base])},
            {"stretches_read_otherwise", recording->spans.size()},
        };
    }
    json files = json::array();
    for (size_t i = 0; i < catalog.entries.size(); ++i) {
        const CatalogEntry& entry = catalog.entries[i];
        json blocks = json::array();
        for (const TapeBlock& block : entry.blocks) {
            json b = {
                {"offset", block.offset},
                {"data_offset", block.data_offset},
                {"end_offset", block.end_offset},
                {"kind", block_kind_name(block.kind)},
                {"repeat", block.repeat},
                {"start_address", block.has_address ? json(block.start_address) : json(nullptr)},
                {"size", block.size},
                {"check", check_state_name(block.check)},
                {"crc32", block.has_payload ? json(crc_text(block.crc32)) : json(nullptr)},
            };
            // Added only where a type was read, so the key is missing, not null, on other blocks.
            if (is_rom_loader(block.family) && block.type != 0) b["header_type"] = rom_header_type_name(block.type);
            if (!block.remark.empty()) b["remark"] = block.remark;
            // Each block's own setting, which can differ from the recording's base setting.
            if (recording != nullptr) b["read_with"] = reading_of(recording, block);
            blocks.push_back(std::move(b));
        }
        files.push_back({
            {"number", i + 1},
            {"offset", entry.pilot_offset},
            {"format", loader_family_name(entry.family)},
            {"name", entry.unnamed ? json(nullptr) : json(entry.name)},
            {"start_address", entry.has_addresses ? json(entry.start_address) : json(nullptr)},
            {"end_address", entry.has_addresses ? json(entry.end_address) : json(nullptr)},
            {"header_type", header_type(entry)},
            {"loads_at", loads_at(entry)},
            {"check", check_state_name(entry.check)},
            {"repeat_fits", entry.repeat_fits},
            {"start_seconds", tape_seconds(entry.start_cycles, clock)},
            {"end_seconds", tape_seconds(entry.end_cycles, clock)},
            {"blocks", std::move(blocks)},
        });
    }
    tape["files"] = std::move(files);
    // Pulses no reader understood: with the files and the silences they
    // cover the tape.
    json unread = json::array();
    for (const UnreadStretch& stretch : catalog.unread) {
        unread.push_back({
            {"offset", stretch.offset},
            {"end_offset", stretch.end_offset},
            {"start_seconds", tape_seconds(stretch.start_cycles, clock)},
            {"end_seconds", tape_seconds(stretch.end_cycles, clock)},
            {"pulses", stretch.pulses},
        });
    }
    tape["unread"] = std::move(unread);
    // The catalog's problems go first, so the length field's problem, when there is one, is always
    // the last entry.
    tape["problems"] = catalog.problems;
    // The length field's disagreement, which goes to standard error too.
    const std::string length = tape_length_problem(catalog);
    if (!length.empty()) tape["problems"].push_back(length);
    return tape;
}
