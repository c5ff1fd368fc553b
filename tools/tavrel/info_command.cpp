/*
 * Implements the info command. For each tape named, it checks the file, warns at once about a
 * missing signature or a length mismatch, and catalogs the tape or recording. It then prints a
 * text report or gathers JSON, and adds a section to an HTML page when one is asked for.
 * print_text gives the header fields, the machine and its timing, then one line per file with
 * unread stretches placed between them in tape order and, with --blocks, one line per block.
 * Narrow lines are cut at 80 columns; wide ones keep every column whole.
 */
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands.h"
#include "info_json.h"
#include "report_page.h"
#include "model/player_tally.h"
#include "decoding/scan_events.h"
#include "container/tap_file.h"
#include "container/tap_header_check.h"
#include "catalogue/tape_catalog.h"
#include "scan_progress.h"
#include "tape_check.h"
#include "tape_checkup.h"
#include "tape_picture.h"
#include "tape_verdict.h"
#include "text_wrap.h"
#include "tape_source.h"

namespace {

// Said under a file whose check fits only through a repeat.
constexpr char kRepeatNote[] = "       note: fits (repeat): a data block's first copy fails its check, its repeat fits";

// Lines for people stay within a terminal's 80 columns unless --wide.
constexpr size_t kColumns = 80;
// Wide enough for every family's name but the longest variant's
// ("Bleepload Trigger", "VIC-20 ROM loader").
constexpr size_t kFormatColumn = 17;

// At most `width` characters: a longer text ends in "…".
std::string cut(const std::string& text, size_t width) {
    // The limit is measured with shown_width, and the ellipsis takes the last place: "LONG NAME"
    // at width 5 gives "LONG…".
    if (shown_width(text) <= width) return text;
    return text.substr(0, width - 1) + "\u2026";
}

// Left-aligned in `width` characters, cut when longer.
std::string column(const std::string& text, size_t width) {
    // The text is padded with spaces to exactly width: "C64" at width 6 gives "C64" followed by
    // three spaces.
    std::string shown = cut(text, width);
    shown.append(width - shown_width(shown), ' ');
    return shown;
}

std::string addresses(const CatalogEntry& entry) {
    // An entry without addresses gives an empty column; "$0801-$0A00" fits the 16-byte buffer.
    if (!entry.has_addresses) return "";
    char text[16];
    snprintf(text, sizeof text, "$%04X-$%04X", entry.start_address, entry.end_address);
    return text;
}

const char* version_remark(uint8_t version) {
    switch (version) {
        case 0: return " (a zero byte is one pulse of unrecorded length)";
        case 1: return " (a zero byte and three more give a long pulse's cycles)";
        case 2: return " (half-waves: two make a pulse, the time counts each)";
        // Any version above 2 is described as read like version 1.
        default: return " (unknown: read as version 1)";
    }
}

// 985248 as "985,248".
std::string grouped(uint32_t value) {
    std::string digits = std::to_string(value);
    // For 1000000 a comma goes in at 4, then at 1, giving "1,000,000"; six digits or fewer need at
    // most one comma.
    for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
    return digits;
}

std::string block_kind_label(const TapeBlock& block) {
    return std::string(block_kind_name(block.kind)) + (block.repeat ? " repeat" : "");
}


// One file's line: the classic wide layout, or columns that fit 80.
std::string file_line(const CatalogEntry& entry, size_t number, bool wide, uint32_t clock) {
    const std::string offset = hex_offset(entry.pilot_offset);
    char line[512];
    // Both ends of the time range are counted at the machine's clock, from the entry's first cycle
    // to its last.
    const std::string times =
        format_tape_time(entry.start_cycles, clock) + "-" + format_tape_time(entry.end_cycles, clock);
    if (wide) {
        // The normal listing's words, every column as wide as it needs.
        snprintf(line, sizeof line, "%4zu  %-9s  %-17s  %-24s  %-11s  %-5s  %s", number, offset.c_str(),
                 loader_family_name(entry.family), entry.description.c_str(), addresses(entry).c_str(),
                 check_state_name(entry.check), times.c_str());
        return line;
    }
    // An unnamed file's start time is in its own column.
    const std::string name = entry.unnamed ? "(unnamed)" : entry.name;
    // In the narrow layout, the format and name are padded or cut to their columns, and the whole
    // line is then cut at 80.
    snprintf(line, sizeof line, "%3zu %-8s %s  %s  %-11s %-5s %s", number, offset.c_str(),
             column(loader_family_name(entry.family), kFormatColumn).c_str(), column(name, 16).c_str(),
             addresses(entry).c_str(), check_state_name(entry.check), times.c_str());
    return cut(line, kColumns);
}

// A stretch no reader understood, in the files' columns: where it
// begins, "unread", its pulses where a file has its name, its times.
std::string unread_line(const UnreadStretch& stretch, bool wide, uint32_t clock) {
    const std::string offset = hex_offset(stretch.offset);
    // The pulse count sits where a file's name would be.
    const std::string pulses = counted(stretch.pulses, "pulse");
    const std::string times =
        format_tape_time(stretch.start_cycles, clock) + "-" + format_tape_time(stretch.end_cycles, clock);
    char line[256];
    if (wide) {
        // The number, addresses and check columns stay blank, so the offset and times line up with
        // the file lines.
        snprintf(line, sizeof line, "%4s  %-9s  %-17s  %-24s  %-11s  %-5s  %s", "", offset.c_str(), "unread",
                 pulses.c_str(), "", "", times.c_str());
        return line;
    }
    snprintf(line, sizeof line, "%3s %-8s %s  %s  %-11s %-5s %s", "", offset.c_str(),
             column("unread", kFormatColumn).c_str(), column(pulses, 16).c_str(), "", "", times.c_str());
    return cut(line, kColumns);
}

std::string block_line(const TapeBlock& block, bool wide, uint32_t clock, const RecordingRead* recording) {
    char address[8] = "";
    // A block without an address leaves its address column blank.
    if (block.has_address) snprintf(address, sizeof address, "$%04X", block.start_address);
    // A CRC is shown only for a block with a decoded payload.
    const std::string crc = block.has_payload ? crc_text(block.crc32) : "";
    char line[256];
    snprintf(line, sizeof line, "       %-16s %-8s %-8s %-5s %6" PRIu32 "  %-5s %-8s %s",
             block_kind_label(block).c_str(), hex_offset(block.offset).c_str(),
             hex_offset(block.data_offset).c_str(), address, block.size, check_state_name(block.check), crc.c_str(),
             format_tape_time(block.start_cycles, clock).c_str());
    const std::string shown = wide ? std::string(line) : cut(line, kColumns);
    // A recording's block read with another setting than the rest says so
    // on a line of its own: the block's line is full.
    if (recording == nullptr || setting_of_block(*recording, block) == recording->base) return shown;
    // The extra line is indented past the block line's leading spaces.
    return shown + "\n         read with " + reading_of(recording, block);
}

void print_recording(const RecordingRead& recording, uint32_t clock) {
    printf("Recording:  %s, %s Hz, %s\n", recording.format.description.c_str(),
           grouped(static_cast<uint32_t>(recording.format.sample_rate)).c_str(),
           recording.format.channels == 1   ? "mono"
           : recording.format.channels == 2 ? "stereo"
                                            : (std::to_string(recording.format.channels) + " channels").c_str());
    if (!recording.channel_note.empty()) printf("Channel:    %s\n", recording.channel_note.c_str());
    // settings[base] is the setting most of the recording was read with, and spans counts the
    // stretches read with another.
    printf("Read with:  %s", reading_label(recording.settings[recording.base]).c_str());
    if (!recording.spans.empty()) {
        printf(", %s with another (--blocks shows which)",
               counted(recording.spans.size(), "stretch").c_str());
    }
    printf("\n            (the header and pulses below are the TAP it converts to)\n");
    (void)clock;
}

// Blocks no setting could read whole, with their place on the tape.
void print_damaged(const TapeCatalog& catalog, uint32_t clock) {
    for (const CatalogEntry& entry : catalog.entries) {
        for (const TapeBlock& block : entry.blocks) {
            // Only blocks whose check fails are listed, each with its start and end times.
            if (block.check != CheckState::kFails) continue;
            printf("Damaged:    %s %s at %s-%s: no edge setting reads it whole\n", loader_family_name(block.family),
                   block_kind_label(block).c_str(), format_tape_time(block.start_cycles, clock).c_str(),
                   format_tape_time(block.end_cycles, clock).c_str());
        }
    }
}

void print_text(const char* path, const TapeCatalog& catalog, const InfoRequest& request,
                const RecordingRead* recording) {
    const TapHeaderFields& header = catalog.header;
    // held is the number of bytes after the TAP header, set beside the header's length field on
    // the Length line.
    const uint64_t held = catalog.file_size - kTapHeaderBytes;
    printf("File:       %s\n", path);
    if (recording != nullptr) print_recording(*recording, catalog.machine.clock_hz);
    const uint32_t clock = catalog.machine.clock_hz;
    printf("Signature:  %s\n", signature_text(header).c_str());
    printf("Version:    %u%s\n", header.version, version_remark(header.version));
    printf("Platform:   %u (%s)\n", header.platform, platform_name(header.platform));
    printf("Video:      %u (%s)\n", header.video, video_name(header.video));
    // With --wide, wrap_text gets an unlimited width, so notes stay on one line.
    const size_t width = request.wide ? SIZE_MAX : output_width();
    const std::string indent(12, ' ');
    printf("Machine:    %s %s, clock %s Hz: every time below counts at it\n",
           machine_name(catalog.machine.machine), video_label(catalog.machine.video),
           grouped(catalog.machine.clock_hz).c_str());
    if (!catalog.machine.note.empty()) {
        // The machine's note is wrapped under the values column, with continuation lines indented
        // one more so they sit inside the parenthesis.
        fputs(wrap_text(indent + "(" + catalog.machine.note + ")", width, indent + " ").c_str(), stdout);
    }
    for (const std::string& line : catalog.header_problems) {
        fputs(wrap_text("Odd header: " + line, width, indent).c_str(), stdout);
    }
    printf("Length:     %s in the header field, %llu in the file\n", counted(header.length_field, "byte").c_str(),
           static_cast<unsigned long long>(held));
    // Counted over every byte the player sends, read the way it reads them.
    printf("Pulses:     %s, %s\n",
           counted(catalog.one_byte_pulses, header.version == 2 ? "one-byte half-wave" : "one-byte pulse").c_str(),
           counted(catalog.long_counts, "long count").c_str());
    printf("Tape time:  %s (%s)\n", format_tape_time(catalog.total_cycles, clock).c_str(),
           counted(catalog.total_cycles, "cycle").c_str());
    // Said only where the tape holds such counts.
    if (header.version == 0 && catalog.long_counts > 0) {
        printf("            (version 0: a zero byte is a pulse too long for one byte, of\n"
               "            unrecorded length; the scan takes it as %u cycles (256 units),\n"
               "            the tape time as tavrel-play counts it: the zero byte and the\n"
               "            three bytes after it as a cycle count)\n",
               static_cast<unsigned>(kOverflowPulseCycles));
    }

    // Numbered from 1: the number play --from takes.
    printf("Files:      %zu\n", catalog.entries.size());
    // What no reader understood, said even where it is nothing: a reading
    // without it is complete.
    uint64_t unread_cycles = 0;
    // The unread time is the sum of each stretch's cycles, turned into seconds at the machine's
    // clock.
    for (const UnreadStretch& stretch : catalog.unread) unread_cycles += stretch.end_cycles - stretch.start_cycles;
    if (catalog.unread.empty()) {
        printf("Unread:     none\n");
    } else {
        printf("Unread:     %zu %s, %.1f s of pulses no reader understood (listed as unread)\n",
               catalog.unread.size(), catalog.unread.size() == 1 ? "stretch" : "stretches",
               tape_seconds(unread_cycles, clock));
    }
    // Column headings are printed only when there is at least one file or unread stretch.
    const bool listed = !catalog.entries.empty() || !catalog.unread.empty();
    if (request.wide && listed) {
        printf("%4s  %-9s  %-17s  %-24s  %-11s  %-5s  %s\n", "#", "offset", "format", "name", "addresses", "check",
               "tape");
    } else if (listed) {
        printf("%3s %-8s %-17s  %-16s  %-11s %-5s %s\n", "#", "offset", "format", "name", "addresses", "check",
               "tape");
    }
    // Files and unread stretches in tape order.
    size_t next_unread = 0;
    // Prints every unread stretch that begins before `offset`. next_unread carries over between
    // calls, so each stretch prints once, and a stretch starting at a file's pilot offset comes
    // after that file.
    const auto unread_before = [&](size_t offset) {
        for (; next_unread < catalog.unread.size() && catalog.unread[next_unread].offset < offset; ++next_unread) {
            puts(unread_line(catalog.unread[next_unread], request.wide, clock).c_str());
        }
    };
    for (size_t i = 0; i < catalog.entries.size(); ++i) {
        const CatalogEntry& entry = catalog.entries[i];
        unread_before(entry.pilot_offset);
        puts(file_line(entry, i + 1, request.wide, clock).c_str());
        // The repeat note appears only for an entry whose check fits only through a repeat.
        if (entry.repeat_fits) fputs(wrap_text(kRepeatNote, width, std::string(13, ' ')).c_str(), stdout);
        for (const TapeBlock& block : entry.blocks) {
            // Block lines need --blocks, but a block's remark is printed either way.
            if (request.blocks) puts(block_line(block, request.wide, clock, recording).c_str());
            if (!block.remark.empty()) {
                const std::string note = "       note: " + block_kind_label(block) + " at " +
                                         hex_offset(block.offset) + ": " + block.remark;
                fputs(wrap_text(note, width, std::string(13, ' ')).c_str(), stdout);
            }
        }
    }
    // SIZE_MAX prints the stretches that lie after the last file.
    unread_before(SIZE_MAX);
    // Damaged blocks are listed only for recordings.
    if (recording != nullptr) print_damaged(catalog, clock);
}

// Said before the scan, at once, whatever the file's size.
void warn(const char* path, const TapeFileLook& look) {
    // Without a header there is nothing to check yet.
    if (!look.has_header) return;
    if (!look.header.signature_ok) {
        fprintf(stderr, "tavrel: warning: %s does not start with %s or %s\n", path, kTapSignature,
                kC16TapSignature);
    }
    // A length that does not match the file's size only draws a warning.
    const std::string length = tape_length_check(look.header, look.size).problem;
    if (!length.empty()) fprintf(stderr, "tavrel: warning: %s: %s\n", path, length.c_str());
}

}  // namespace

int run_info(const InfoRequest& request) {
    int status = 0;
    // shown counts the tapes reported, so a blank line separates reports and none comes before the
    // first.
    size_t shown = 0;
    nlohmann::ordered_json all = nlohmann::ordered_json::array();
    ReportPage page;
    // An HTML page that cannot be opened ends the command before any tape is read.
    if (!request.html.empty() && !page.open(request.html)) return 1;
    for (size_t i = 0; i < request.tapes.size(); ++i) {
        const char* path = request.tapes[i].c_str();
        // A tape that cannot be read is one line; the others are shown all the same.
        const TapeFileLook look = look_at_tape_file(request.tapes[i]);
        if (!look.problem.empty()) {
            fprintf(stderr, "tavrel: %s\n", look.problem.c_str());
            status = 1;
            continue;
        }
        warn(path, look);
        TapeCatalog catalog;
        CatalogOptions options;
        RecordingRead recording;
        if (!catalog_any_tape(path, request.machine, &catalog, options, &recording)) {
            status = 1;
            continue;
        }
        // A read that filled no settings is passed on as no recording, which leaves out the
        // recording lines and the damaged-block list.
        const RecordingRead* read = recording.settings.empty() ? nullptr : &recording;
        if (request.json) {
            all.push_back(json_of(request.tapes[i], catalog, read));
        } else {
            if (shown > 0) putchar('\n');  // each tape under its own File: heading
            print_text(path, catalog, request, read);
        }
        ++shown;
        for (const std::string& problem : catalog.problems) {
            fprintf(stderr, "tavrel: %s: %s\n", path, problem.c_str());
        }
        // The report is already printed by now; a missing signature only sets the exit status.
        if (!catalog.header.signature_ok) status = 1;
        if (page.is_open()) {
            // Drawn as check draws it, with the verdict check would give.
            TapeCheckup checkup;
            checkup.path = request.tapes[i];
            checkup.size = catalog.file_size;
            checkup.verdict = verdict_of(catalog);
            // The catalog is moved into the checkup only here, after the report, the problems and
            // the signature test have all used it. Moving it earlier would leave them a moved-from
            // catalog.
            checkup.catalog = std::move(catalog);
            checkup.catalogued = true;
            page.add(checkup, tape_section_html(checkup, i + 1));
        }
    }
    // A page that cannot be finished sets the status, even though every tape was read.
    if (page.is_open() && !page.finish()) status = 1;
    // One tape prints its object alone, and several print an array. A single tape that failed
    // prints nothing, while three that all failed print "[]".
    if (request.json && (!all.empty() || request.tapes.size() > 1)) {
        const nlohmann::ordered_json& printed = request.tapes.size() == 1 ? all[0] : all;
        // A path that is no UTF-8 is shown with replacement characters.
        puts(printed.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
    }
    return status;
}
