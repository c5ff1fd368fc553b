// tavrel check: every tape under the paths read on all cores, a verdict a
// line in the order the paths give, whatever order the threads finish in.
#include <atomic>
#include <chrono>
#include <thread>
#include <cstdio>

#include "check_command.h"
#include "check_output.h"
#include "check_paths.h"
#include "check_progress.h"
#include "ordered_jobs.h"
#include "report_page.h"
#include "tape_picture.h"
#include "tape_checkup.h"

// hardware_concurrency may report 0 when it cannot tell the count; one thread is the floor then.
unsigned default_check_jobs() {
    const unsigned threads = std::thread::hardware_concurrency();
    return threads > 0 ? threads : 1;
}

int run_check(const CheckRequest& request) {
    const std::vector<CheckTarget> targets = check_targets(request.paths);
    const unsigned jobs = request.jobs > 0 ? request.jobs : default_check_jobs();

    // The totals are fixed before any work starts; the done counts are atomics because the
    // checking lambda bumps them from worker threads, and redraw copies them into progress on each
    // call.
    CheckProgress progress;
    progress.tapes_total = targets.size();
    for (const CheckTarget& target : targets) progress.bytes_total += target.size;
    std::atomic<uint64_t> tapes_done{0};
    std::atomic<uint64_t> bytes_done{0};
    ProgressBar bar;
    const auto started = std::chrono::steady_clock::now();
    const auto redraw = [&] {
        progress.tapes_done = tapes_done.load();
        progress.bytes_done = bytes_done.load();
        progress.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        bar.draw(progress);
    };

    ReportPage page;
    // A report page that cannot be opened stops the run with status 1 before any header or result
    // is printed.
    if (!request.html_path.empty() && !page.open(request.html_path)) return 1;

    if (request.form == CheckForm::kCsv) puts(check_csv_header().c_str());
    if (request.form == CheckForm::kJson) puts("[");
    CheckTally tally;
    Verdict worst = Verdict::kGood;
    // The page's picture of a tape is drawn on the thread that checked it.
    struct Checked {
        TapeCheckup checkup;
        std::string section;
    };
    run_in_order<Checked>(
        targets.size(), jobs, static_cast<size_t>(jobs) * 4,
        [&](size_t index) {
            // The section is drawn here, off the printing side, and only when a page is open;
            // otherwise it stays empty.
            Checked checked{check_tape(targets[index]), ""};
            if (page.is_open()) checked.section = tape_section_html(checked.checkup, index + 1);
            ++tapes_done;
            bytes_done += targets[index].size;
            return checked;
        },
        [&](size_t index, Checked checked) {
            const TapeCheckup& checkup = checked.checkup;
            // The bar is wiped before each result so its line on standard error never sits in
            // front of a result on the same terminal line.
            bar.clear();
            switch (request.form) {
                case CheckForm::kText: puts(check_text_line(checkup).c_str()); break;
                case CheckForm::kJson:
                    // Every object but the one for the last index gets a trailing comma, so with
                    // the brackets printed around them the output is one valid JSON array.
                    printf("%s%s\n", check_json_line(checkup).c_str(), index + 1 < targets.size() ? "," : "");
                    break;
                case CheckForm::kCsv: puts(check_csv_row(checkup).c_str()); break;
            }
            // The results reach a pipe as they come, not when a buffer fills.
            fflush(stdout);
            tally.add(checkup.verdict.verdict);
            // Comparing with > relies on Verdict's enumerators running from good to worst; the
            // worst one seen decides the exit status.
            if (checkup.verdict.verdict > worst) worst = checkup.verdict.verdict;
            if (page.is_open()) page.add(checkup, checked.section);
            redraw();
        },
        redraw);
    bar.clear();
    if (request.form == CheckForm::kJson) puts("]");
    if (request.form == CheckForm::kText) puts(check_summary(tally).c_str());
    if (page.is_open() && !page.finish()) return 1;
    return verdict_exit_status(worst);
}
