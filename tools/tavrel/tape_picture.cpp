/*
 * Builds one tape's part of the report page: HTML with two inline SVG pictures. tape_section_html
 * writes the heading, verdict and reasons, reads the pulses again through read_tape_pulses only
 * when the tape was catalogued, then appends timeline_svg, histogram_svg and a legend of every
 * family seen in blocks or pulse counts. Both pictures use the same 960-wide view box, print
 * numbers with one decimal, and take colours from family_colour, so a family has one colour in
 * both pictures and the legend.
 */
#include "tape_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "model/loader_family.h"
#include "decoding/scan_events.h"
#include "tape_check.h"

namespace {

// View-box width of both pictures; the timeline maps the whole tape onto it less a margin on each
// side.
constexpr double kWidth = 960;
constexpr double kMargin = 12;

std::string number_text(double value) {
    char text[32];
    snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// Returns only the opening tag, so callers must close it, either through titled or by appending
// "</rect>". The width is held at 1 or more, so a zero-length block still shows as a one-unit
// sliver.
std::string rect(double x, double y, double width, double height, const std::string& fill,
                 const std::string& extra = "") {
    return "<rect x=\"" + number_text(x) + "\" y=\"" + number_text(y) + "\" width=\"" +
           number_text(std::max(width, 1.0)) + "\" height=\"" + number_text(height) + "\" fill=\"" + fill + "\"" +
           extra + ">";
}

// `element` must be an unclosed opening tag of kind `tag`; the title becomes its child, which
// browsers show as a tooltip.
std::string titled(const std::string& element, const std::string& title, const std::string& tag = "rect") {
    return element + "<title>" + html_escaped(title) + "</title></" + tag + ">";
}

std::string family_label(int family) {
    return family == TapePulses::kNoFamily ? "outside every block"
                                           : loader_family_name(static_cast<LoaderFamily>(family));
}

// Tick steps in seconds; the first that gives at most ten ticks.
double tick_step(double seconds) {
    // Example: 95 seconds gives 95, 47.5, 19 and then 9.5 at step 10, so ticks fall at 0:00
    // through 1:30. Past ten hours, 7200 is returned whatever the tick count.
    for (double step : {1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0, 120.0, 300.0, 600.0, 1200.0, 1800.0, 3600.0}) {
        if (seconds / step <= 10) return step;
    }
    return 7200;
}

// Rounds to the nearest second and never folds minutes into hours: 3725.4 s becomes "62:05".
std::string clock_label(double seconds) {
    const auto whole = static_cast<long long>(seconds + 0.5);
    char text[32];
    snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    return text;
}

}  // namespace

// Bytes below 0x20, tab and newline included, become '?'. The unsigned cast keeps bytes of 0x80
// and up (UTF-8) from reading as negative and being replaced.
std::string html_escaped(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        switch (c) {
            case '&': escaped += "&amp;"; break;
            case '<': escaped += "&lt;"; break;
            case '>': escaped += "&gt;"; break;
            case '"': escaped += "&quot;"; break;
            case '\'': escaped += "&#39;"; break;
            default:
                escaped += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
        }
    }
    return escaped;
}

// Fixed greys for pulses outside blocks and for unknown turbo; every other family picks from the
// palette by its value modulo 12, so families twelve apart share a colour.
std::string family_colour(int family) {
    static const char* const kPalette[] = {"#1f77b4", "#2ca02c", "#9467bd", "#8c564b", "#e377c2", "#17becf",
                                           "#bcbd22", "#ff7f0e", "#393b79", "#637939", "#8c6d31", "#7b4173"};
    if (family == TapePulses::kNoFamily) return "#b0b0b0";
    if (family == static_cast<int>(LoaderFamily::kUnknownTurbo)) return "#6b6b6b";
    return kPalette[static_cast<size_t>(family) % (sizeof kPalette / sizeof kPalette[0])];
}

// Rows from top: damage marks 0-8, files 8-34, blocks 38-52, silences and unread stretches 58-66,
// axis at 72 with labels at 90.
std::string timeline_svg(const TapeCheckup& checkup, const TapePulses& pulses) {
    const TapeCatalog& catalog = checkup.catalog;
    const double height = 96;
    std::string svg = "<svg class=\"timeline\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " +
                      number_text(kWidth) + " " + number_text(height) + "\" role=\"img\" aria-label=\"timeline\">";
    const uint32_t clock = catalog.machine.clock_hz;
    // Without a tape length or clock there is nothing to scale against; x_of would divide by zero.
    if (!checkup.catalogued || catalog.total_cycles == 0 || clock == 0) {
        return svg + "<text x=\"" + number_text(kMargin) + "\" y=\"40\">nothing to draw: no pulses were read</text></svg>";
    }
    const double total = static_cast<double>(catalog.total_cycles);
    // Cycles past the end are held at the right margin. Example: 500000 of 1000000 cycles gives 12
    // + 936 * 0.5 = 480.
    const auto x_of = [&](uint64_t cycles) {
        return kMargin + (kWidth - 2 * kMargin) * std::min(static_cast<double>(cycles), total) / total;
    };
    const auto span_rect = [&](uint64_t start, uint64_t end, double y, double h, const std::string& fill,
                               const std::string& extra) {
        return rect(x_of(start), y, x_of(end) - x_of(start), h, fill, extra);
    };
    // Silences under everything: grey.
    for (const TapeSpan& silence : pulses.silences) {
        // Drawn first because SVG paints in order, so unread stretches on the same row and
        // everything else lie on top.
        svg += titled(span_rect(silence.start_cycles, silence.end_cycles, 58, 8, "#c8c8c8", " class=\"silence\""),
                      "silence " + format_tape_time(silence.start_cycles, clock) + "-" +
                          format_tape_time(silence.end_cycles, clock));
    }
    // Pulses no reader understood: orange, on the silences' row.
    for (const UnreadStretch& stretch : catalog.unread) {
        svg += titled(span_rect(stretch.start_cycles, stretch.end_cycles, 58, 8, "#ff9800", " class=\"unread\""),
                      "no reader understood " + format_tape_time(stretch.start_cycles, clock) + "-" +
                          format_tape_time(stretch.end_cycles, clock) + " (about " + counted(stretch.pulses, "pulse") +
                          ")");
    }
    // Only findings worse than unread stretches and tied to a place count; offset 0 means the
    // whole tape. They are matched by equality with a block's start offset.
    std::set<size_t> marked;  // offsets of the blocks a finding names
    for (const Finding& finding : checkup.verdict.findings) {
        if (finding.verdict > Verdict::kUnreadStretches && finding.offset != 0) marked.insert(finding.offset);
    }
    for (size_t i = 0; i < catalog.entries.size(); ++i) {
        const CatalogEntry& entry = catalog.entries[i];
        const int family = static_cast<int>(entry.family);
        // Files are numbered from 1; the file stretch uses the entry's family colour, its blocks
        // their own.
        svg += titled(span_rect(entry.start_cycles, entry.end_cycles, 8, 26, family_colour(family),
                                " class=\"file\""),
                      "file " + std::to_string(i + 1) + " " + entry.description + " (" +
                          loader_family_name(entry.family) + ") " + format_tape_time(entry.start_cycles, clock) +
                          "-" + format_tape_time(entry.end_cycles, clock));
        for (const TapeBlock& block : entry.blocks) {
            // A failing block is red whatever its family, and gets the extra class "damaged".
            const bool fails = block.check == CheckState::kFails;
            const std::string place = std::string(block_kind_name(block.kind)) + " block at " +
                                      hex_offset(block.offset) + " " + format_tape_time(block.start_cycles, clock) +
                                      ", check " + check_state_name(block.check);
            svg += titled(span_rect(block.start_cycles, block.end_cycles, 38, 14,
                                    fails ? "#d62728" : family_colour(static_cast<int>(block.family)),
                                    fails ? " class=\"block damaged\"" : " class=\"block\""),
                          place);
            // A red downward triangle, 10 wide, above the block's start.
            if (marked.count(block.offset) != 0) {
                const double x = x_of(block.start_cycles);
                svg += titled("<path class=\"mark\" d=\"M" + number_text(x - 5) + " 0 L" + number_text(x + 5) +
                                  " 0 L" + number_text(x) + " 8 Z\" fill=\"#d62728\">",
                              "damage: " + place, "path");
            }
        }
    }
    // The axis: a tick every step, labelled in minutes and seconds.
    const double seconds = total / clock;
    // Tick labels come from this step; the loop allows 1e-9 slack so a tick landing exactly on the
    // tape's end survives rounding.
    const double step = tick_step(seconds);
    svg += "<line x1=\"" + number_text(kMargin) + "\" y1=\"72\" x2=\"" + number_text(kWidth - kMargin) +
           "\" y2=\"72\" stroke=\"#444\"/>";
    for (double t = 0; t <= seconds + 1e-9; t += step) {
        const double x = x_of(static_cast<uint64_t>(t * clock));
        svg += "<line x1=\"" + number_text(x) + "\" y1=\"72\" x2=\"" + number_text(x) +
               "\" y2=\"77\" stroke=\"#444\"/><text class=\"tick\" x=\"" + number_text(x) +
               "\" y=\"90\" text-anchor=\"middle\">" + clock_label(t) + "</text>";
    }
    return svg + "</svg>";
}

// Each family is drawn as its own semi-transparent group, so families sharing a width overlap
// rather than stack. Slot 0 (pulses too long for one byte) is left out of both the maximum and the
// bars.
std::string histogram_svg(const TapePulses& pulses) {
    const double height = 150;
    const double left = 44;
    const double bottom = 126;
    const double plot = bottom - 8;
    std::string svg = "<svg class=\"histogram\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " +
                      number_text(kWidth) + " " + number_text(height) +
                      "\" role=\"img\" aria-label=\"pulse-width histogram\">";
    uint64_t most = 0;
    for (const auto& [family, counts] : pulses.widths) {
        for (size_t u = 1; u < counts.size(); ++u) most = std::max(most, counts[u]);
    }
    // 904 / 256 = 3.53125 per TAP unit; unit u starts at 44 + 3.53125 * u, so 256 lands on the
    // right margin at 948.
    const double bar = (kWidth - left - kMargin) / 256;
    // Counts on a logarithmic scale: a pilot's thousands of pulses and a
    // stray width's few both show.
    const double scale = most > 0 ? std::log10(static_cast<double>(most) + 1) : 1;
    for (const auto& [family, counts] : pulses.widths) {
        std::string bars;
        for (size_t u = 1; u < counts.size(); ++u) {
            if (counts[u] == 0) continue;
            const double h = plot * std::log10(static_cast<double>(counts[u]) + 1) / scale;
            bars += rect(left + bar * static_cast<double>(u), bottom - h, bar, h, family_colour(family), "") + "</rect>";
        }
        svg += "<g class=\"family\" fill-opacity=\"0.75\"><title>" + html_escaped(family_label(family)) + "</title>" +
               bars + "</g>";
    }
    svg += "<line x1=\"" + number_text(left) + "\" y1=\"" + number_text(bottom) + "\" x2=\"" +
           number_text(kWidth - kMargin) + "\" y2=\"" + number_text(bottom) + "\" stroke=\"#444\"/>";
    for (int u = 0; u <= 256; u += 32) {
        const double x = left + bar * u;
        svg += "<text class=\"tick\" x=\"" + number_text(x) + "\" y=\"" + number_text(bottom + 14) +
               "\" text-anchor=\"middle\">" + std::to_string(u) + "</text>";
    }
    svg += "<text class=\"tick\" x=\"" + number_text(kWidth / 2) + "\" y=\"" + number_text(height - 2) +
           "\" text-anchor=\"middle\">pulse width in TAP units of 8 cycles (pulse counts on a log scale)</text>";
    // Also shown when every counted pulse sits in slot 0.
    if (most == 0) svg += "<text x=\"" + number_text(left + 8) + "\" y=\"40\">no pulses</text>";
    return svg + "</svg>";
}

// The "tape-N" id and the number in the heading tie the section to its table row. The verdict name
// comes from a fixed set and is written unescaped; the path and reasons are escaped.
std::string tape_section_html(const TapeCheckup& checkup, size_t number) {
    const std::string id = std::to_string(number);
    const char* verdict = verdict_name(checkup.verdict.verdict);
    std::string html = "<section class=\"tape\" id=\"tape-" + id + "\" data-verdict=\"" + verdict + "\"><h2>" + id +
                       ". " + html_escaped(checkup.path) + " <span class=\"verdict\">" + verdict + "</span></h2>";
    if (!checkup.verdict.findings.empty()) {
        html += "<ul class=\"reasons\">";
        for (const Finding& finding : checkup.verdict.findings) {
            html += "<li>" + html_escaped(finding.reason) + "</li>";
        }
        html += "</ul>";
    }
    // Stays empty for a tape that was not catalogued; the timeline then draws its placeholder and
    // the histogram "no pulses".
    TapePulses pulses;
    if (checkup.catalogued) pulses = read_tape_pulses(checkup.path, checkup.catalog);
    html += timeline_svg(checkup, pulses) + histogram_svg(pulses);
    html += "<p class=\"legend\">";
    // A sorted set, so each family is listed once, in value order, kNoFamily first when any pulse
    // lies outside every block.
    std::set<int> families;
    for (const CatalogEntry& entry : checkup.catalog.entries) {
        for (const TapeBlock& block : entry.blocks) families.insert(static_cast<int>(block.family));
    }
    for (const auto& [family, counts] : pulses.widths) families.insert(family);
    for (int family : families) {
        html += "<span><i style=\"background:" + family_colour(family) + "\"></i>" +
                html_escaped(family_label(family)) + "</span>";
    }
    html += "<span><i style=\"background:#d62728\"></i>block failing its check</span>"
            "<span><i style=\"background:#c8c8c8\"></i>silence</span>"
            "<span><i style=\"background:#ff9800\"></i>no reader understood</span></p></section>\n";
    return html;
}
