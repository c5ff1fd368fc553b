/*
 * Writes the HTML report as a stream. open writes the head and style, each add writes one tape's
 * section at once and keeps only its table row, and finish writes the summary table and the
 * sorting script, then closes the file. The summary comes last in the file, but the style's order
 * rule on #summary puts it first on screen. The script follows the table, so the table exists when
 * the script runs. Calls go open, then add for each tape, then finish.
 */
#include "report_page.h"

#include <cerrno>
#include <cstring>

#include "tape_check.h"
#include "tape_picture.h"

namespace {

// The td.v-* and data-verdict selectors must match the verdict names as css_name spells them,
// spaces turned to hyphens, or a verdict shows unstyled.
const char kStyle[] = R"(<style>
body{font:14px/1.4 system-ui,sans-serif;margin:0;background:#fafafa;color:#222}
main{display:flex;flex-direction:column;gap:18px;padding:16px 24px;max-width:1040px;margin:auto}
#summary{order:-1}
h1{font-size:20px;margin:0 0 8px}h2{font-size:15px;margin:0 0 6px;word-break:break-all}
table{border-collapse:collapse;width:100%;background:#fff}
th,td{border-bottom:1px solid #ddd;padding:4px 8px;text-align:left;vertical-align:top}
th{cursor:pointer;background:#eee;user-select:none}
th[aria-sort=ascending]::after{content:" \25B2"}th[aria-sort=descending]::after{content:" \25BC"}
td.num{text-align:right;font-variant-numeric:tabular-nums}
.tape{background:#fff;border:1px solid #ddd;border-radius:6px;padding:10px 14px}
svg{display:block;width:100%;height:auto;margin:6px 0}
svg text{font:11px system-ui,sans-serif;fill:#333}
.verdict{display:inline-block;border-radius:4px;padding:0 6px;color:#fff;background:#2a7d2a;font-weight:600}
[data-verdict="odd header"] .verdict{background:#b8860b}td.v-odd-header{color:#b8860b;font-weight:600}
[data-verdict=damaged] .verdict,[data-verdict="cut short"] .verdict{background:#c62828}
[data-verdict="not a tape"] .verdict{background:#555}
[data-verdict="unread stretches"] .verdict{background:#e68a00}td.v-unread-stretches{color:#e68a00;font-weight:600}
td.v-good{color:#2a7d2a}td.v-damaged,td.v-cut-short{color:#c62828;font-weight:600}td.v-not-a-tape{color:#555}
.reasons{margin:4px 0;padding-left:20px}
.legend span{margin-right:14px;white-space:nowrap}.legend i{display:inline-block;width:12px;height:12px;margin-right:4px;vertical-align:-1px}
</style>)";

// Sorts the table by a column header's click, numbers as numbers; on load
// it sorts by "#sort=COLUMN" or "#sort=COLUMN-down" when the address asks.
const char kScript[] = R"(<script>
(function () {
  var table = document.getElementById('tapes');
  var heads = table.tHead.rows[0].cells;
  function key(row, column) {
    var cell = row.cells[column];
    var value = cell.getAttribute('data-key');
    if (value === null) value = cell.textContent;
    var number = parseFloat(value);
    return isNaN(number) || String(number) !== value.trim() ? value.toLowerCase() : number;
  }
  function sortBy(column, down) {
    var body = table.tBodies[0];
    var rows = Array.prototype.slice.call(body.rows);
    rows.sort(function (a, b) {
      var x = key(a, column), y = key(b, column);
      var order = x < y ? -1 : x > y ? 1 : key(a, 0) - key(b, 0);
      return down ? -order : order;
    });
    rows.forEach(function (row) { body.appendChild(row); });
    for (var i = 0; i < heads.length; ++i) heads[i].removeAttribute('aria-sort');
    heads[column].setAttribute('aria-sort', down ? 'descending' : 'ascending');
  }
  Array.prototype.forEach.call(heads, function (head, column) {
    head.addEventListener('click', function () {
      sortBy(column, head.getAttribute('aria-sort') === 'ascending');
    });
  });
  var asked = /^#sort=([a-z]+)(-down)?$/.exec(location.hash);
  if (asked) {
    for (var i = 0; i < heads.length; ++i) {
      if (heads[i].getAttribute('data-column') === asked[1]) sortBy(i, !!asked[2]);
    }
  }
  table.setAttribute('data-sortable', 'ready');
})();
</script>)";

// "cut short" becomes "cut-short", which the row uses in its v- class.
std::string css_name(const char* verdict) {
    std::string name = verdict;
    for (char& c : name) c = c == ' ' ? '-' : c;
    return name;
}

}  // namespace

// Closes the file only when finish did not, since finish sets the pointer to null.
ReportPage::~ReportPage() {
    if (file_ != nullptr) fclose(file_);
}

// On failure file_ stays null, and the message gives the system's reason from errno.
bool ReportPage::open(const std::string& path) {
    file_ = fopen(path.c_str(), "wb");
    if (file_ == nullptr) {
        fprintf(stderr, "tavrel: cannot write %s: %s\n", path.c_str(), strerror(errno));
        return false;
    }
    path_ = path;
    fputs("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
          "<meta name=\"viewport\" content=\"width=device-width\"><title>Tape check</title>",
          file_);
    fputs(kStyle, file_);
    fputs("</head><body><main>\n", file_);
    return true;
}

// Call only after open returned true: file_ is written without a check. The count goes up first,
// so rows and anchors are numbered from 1.
void ReportPage::add(const TapeCheckup& checkup, const std::string& section) {
    ++count_;
    fputs(section.c_str(), file_);
    const std::string id = std::to_string(count_);
    const char* verdict = verdict_name(checkup.verdict.verdict);
    const TapeCatalog& catalog = checkup.catalog;
    const uint32_t clock = catalog.machine.clock_hz;
    // The reasons cell shows the first finding and how many others follow; a tape with no findings
    // gets an empty cell.
    const std::string first = checkup.verdict.findings.empty() ? "" : checkup.verdict.findings.front().reason;
    const size_t more = checkup.verdict.findings.size() > 1 ? checkup.verdict.findings.size() - 1 : 0;
    // The data-key attributes give the sorting script numbers. The verdict sorts by its enum value
    // and the time by total cycles, "0" for a tape that was not catalogued, whose files and time
    // cells stay empty.
    rows_ += "<tr><td class=\"num\">" + id + "</td><td><a href=\"#tape-" + id + "\">" + html_escaped(checkup.path) +
             "</a></td><td class=\"v-" + css_name(verdict) + "\" data-key=\"" +
             std::to_string(static_cast<int>(checkup.verdict.verdict)) + "\">" + verdict +
             "</td><td class=\"num\">" + (checkup.catalogued ? std::to_string(catalog.entries.size()) : "") +
             "</td><td class=\"num\" data-key=\"" + (checkup.catalogued ? std::to_string(catalog.total_cycles) : "0") +
             "\">" + (checkup.catalogued ? format_tape_time(catalog.total_cycles, clock) : "") +
             "</td><td class=\"num\">" + std::to_string(checkup.size) + "</td><td>" + html_escaped(first) +
             (more > 0 ? " (and " + std::to_string(more) + " more)" : "") + "</td></tr>\n";
}

bool ReportPage::finish() {
    const std::string title = counted(count_, "tape") + " checked";
    fputs(("<section id=\"summary\"><h1>" + title +
           "</h1><table id=\"tapes\"><thead><tr><th data-column=\"number\">#</th><th data-column=\"path\">tape</th>"
           "<th data-column=\"verdict\">verdict</th><th data-column=\"files\">files</th><th data-column=\"time\">"
           "time</th><th data-column=\"size\">bytes</th><th data-column=\"reasons\">reasons</th></tr></thead><tbody>\n" +
           rows_ + "</tbody></table></section>\n</main>")
              .c_str(),
          file_);
    fputs(kScript, file_);
    fputs("</body></html>\n", file_);
    // ferror reports any write that failed since open, and fclose flushes the rest, so both must
    // succeed. file_ is set to null either way so the destructor does not close it again.
    const bool written = ferror(file_) == 0;
    const bool closed = fclose(file_) == 0;
    file_ = nullptr;
    if (written && closed) return true;
    fprintf(stderr, "tavrel: cannot write %s: %s\n", path_.c_str(), strerror(errno));
    return false;
}
