/*
 * Turns one tape's checkup into a text line, a JSON object or a CSV row, and counts verdicts for
 * the closing summary. The findings' reasons are joined by reasons_text for both the text and CSV
 * forms; csv_field quotes any field that needs it, and the JSON form takes on the catalog object
 * that json_of builds.
 */
#include "check_output.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "info_json.h"
#include "container/tap_header_check.h"
#include "tape_check.h"

namespace {

std::string reasons_text(const TapeVerdict& verdict) {
    std::string text;
    for (const Finding& finding : verdict.findings) text += (text.empty() ? "" : "; ") + finding.reason;
    return text;
}

// A field holding a comma, quote, CR or LF is wrapped in quotes with each quote doubled: a"b,c
// becomes "a""b,c"; any other text comes back unchanged.
std::string csv_field(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string seconds_text(double seconds) {
    char text[32];
    snprintf(text, sizeof text, "%.2f", seconds);
    return text;
}

}  // namespace

std::string check_text_line(const TapeCheckup& checkup) {
    char head[32];
    // %-16s pads the verdict name to sixteen columns so the paths line up.
    snprintf(head, sizeof head, "%-16s  ", verdict_name(checkup.verdict.verdict));
    std::string line = head + checkup.path;
    if (checkup.verdict.verdict == Verdict::kGood) {
        const TapeCatalog& catalog = checkup.catalog;
        line += " (" + counted(catalog.entries.size(), "file") + ", " +
                format_tape_time(catalog.total_cycles, catalog.machine.clock_hz) + ")";
        // Notes: a copy that fails where another fits.
        if (!checkup.verdict.findings.empty()) line += ": " + reasons_text(checkup.verdict);
    } else {
        line += ": " + reasons_text(checkup.verdict);
    }
    // A name may hold anything; no control character reaches the terminal.
    for (char& c : line) {
        // The cast keeps bytes of 0x80 and up, such as UTF-8 name bytes, unchanged; only C0
        // controls and DEL turn into '?'.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    return line;
}

std::string check_json_line(const TapeCheckup& checkup) {
    using json = nlohmann::ordered_json;
    json reasons = json::array();
    for (const Finding& finding : checkup.verdict.findings) reasons.push_back(finding.reason);
    json tape = {
        {"path", checkup.path},
        {"verdict", verdict_name(checkup.verdict.verdict)},
        {"reasons", std::move(reasons)},
    };
    if (checkup.catalogued) {
        json info = json_of(checkup.path, checkup.catalog);
        // The catalog's keys come after path, verdict and reasons, which ordered_json keeps first;
        // a catalog key with one of those names would overwrite it.
        info.erase("tape");
        for (auto& [key, value] : info.items()) tape[key] = std::move(value);
    }
    // A path that is no UTF-8 is shown with replacement characters.
    return tape.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string check_csv_header() {
    return "path,verdict,reasons,size,signature,tap_version,machine,video,clock_hz,length_field,files,total_seconds";
}

std::string check_csv_row(const TapeCheckup& checkup) {
    std::string row = csv_field(checkup.path) + "," + verdict_name(checkup.verdict.verdict) + "," +
                      csv_field(reasons_text(checkup.verdict)) + "," + std::to_string(checkup.size);
    // Eight empty fields stand for the eight catalog columns, so an uncatalogued row still has the
    // header's twelve.
    if (!checkup.catalogued) return row + ",,,,,,,,";
    const TapeCatalog& catalog = checkup.catalog;
    row += "," + csv_field(signature_text(catalog.header)) + "," + std::to_string(catalog.header.version) + "," +
           csv_field(machine_name(catalog.machine.machine)) + "," + video_label(catalog.machine.video) + "," +
           std::to_string(catalog.machine.clock_hz) + "," + std::to_string(catalog.header.length_field) + "," +
           std::to_string(catalog.entries.size()) + "," +
           seconds_text(tape_seconds(catalog.total_cycles, catalog.machine.clock_hz));
    return row;
}

void CheckTally::add(Verdict verdict) {
    // The verdict's numeric value indexes the six-slot array, so it must be below six.
    ++by_verdict[static_cast<size_t>(verdict)];
    ++tapes;
}

std::string check_summary(const CheckTally& tally) {
    std::string text = counted(tally.tapes, "tape");
    std::string parts;
    for (size_t i = 0; i < tally.by_verdict.size(); ++i) {
        // Verdicts no tape got are left out and the rest listed in enum order; with none at all
        // only the count remains.
        if (tally.by_verdict[i] == 0) continue;
        parts += (parts.empty() ? "" : ", ") + std::to_string(tally.by_verdict[i]) + " " +
                 verdict_name(static_cast<Verdict>(i));
    }
    return text + (parts.empty() ? "" : ": " + parts);
}
