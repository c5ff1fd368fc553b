// The report page of tavrel check --html and info --html, opened in a
// real headless Chromium: the table after its script ran, a timeline and a
// histogram per tape, and a screenshot.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "harness/player_process.h"
#include "harness/temp_files.h"
#include "tap/test_program.h"
#include "container/tap_file.h"
#include "catalogue/tape_catalog.h"

namespace {

// Returns the first of three fixed browser paths that the process may execute, as checked by
// access with X_OK. An empty string means none was found, and SetUp then skips the test.
std::string chromium_path() {
    for (const char* path : {"/usr/bin/chromium", "/usr/bin/chromium-browser", "/usr/bin/google-chrome"}) {
        if (access(path, X_OK) == 0) return path;
    }
    return "";
}

// Restarts each search one character past the last match, so overlapping matches count too: "aaa"
// holds "aa" twice.
size_t count_of(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

class ReportInBrowser : public ::testing::Test {
protected:
    void SetUp() override {
        browser = chromium_path();
        // The skip comes before the toolbox assertion, so a machine without Chromium skips rather
        // than fails.
        if (browser.empty()) GTEST_SKIP() << "Chromium is not installed (Debian: apt-get install chromium): the page is not opened";
        ASSERT_FALSE(toolbox_path().empty());
    }

    // Chromium on its own: a new profile, no network of its own making.
    PlayerResult open_page(const std::string& url, const std::string& action) {
        // Each open_page call gets a profile directory of its own, so one page load leaves nothing
        // behind for the next.
        TempDir profile;
        PlayerProcess run({"--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                           "--disable-background-networking", "--disable-component-update", "--disable-sync",
                           "--user-data-dir=" + profile.path(), "--window-size=1100,1400", action, url},
                          browser);
        // The result comes back even if the wait ran out; callers check timed_out themselves.
        return run.wait(90000);
    }

    // Set in SetUp and given to PlayerProcess as the program to run.
    std::string browser;
    // Holds the tapes, the report page and the screenshot of one test.
    TempDir dir;
};

TEST_F(ReportInBrowser, CheckPageHasASortedTableAndPicturesOfEveryTape) {
    const std::string folder = dir.path() + "/tapes";
    ASSERT_EQ(system(("mkdir -p " + folder).c_str()), 0);
    const MadeTape made = make_tape({test_program("ONE", 0x0801, 200, 1), test_program("TWO", 0x0801, 200, 2)});
    ASSERT_TRUE(write_whole_file((folder + "/a-good.tap").c_str(), made.bytes));
    // Both copies of the second file's data spoilt in the middle.
    std::vector<uint8_t> spoilt = made.bytes;
    // The catalogue is built from the good bytes; its last entry is the second program, whose data
    // blocks are then spoilt in the copy.
    const TapeCatalog catalog = catalog_tape_bytes(made.bytes.data(), made.bytes.size());
    for (const TapeBlock& block : catalog.entries.back().blocks) {
        if (block.kind != BlockKind::kData) continue;
        // Overwrites 300 bytes, from 1000 to 1299 past each data block's data_offset, with 0x56.
        for (size_t i = block.data_offset + 1000; i < block.data_offset + 1300; ++i) spoilt[i] = 0x56;
    }
    ASSERT_TRUE(write_whole_file((folder + "/b-damaged.tap").c_str(), spoilt));
    // A zero-length file, without even a TAP header.
    ASSERT_TRUE(write_whole_file((folder + "/c-empty.tap").c_str(), {}));
    // Two seconds of pulses no reader understands after the files.
    std::vector<uint8_t> noisy = made.bytes;
    // Steps by 37 modulo 0x60 to spread 5000 bytes over 0x20 to 0x7F: i=1 gives 0x45, i=2 gives
    // 0x6A.
    for (size_t i = 0; i < 5000; ++i) noisy.push_back(static_cast<uint8_t>(0x20 + (i * 37) % 0x60));
    // Rewrites the header so its length covers the appended noise as well as the files.
    write_tap_header(&noisy, 1, static_cast<uint32_t>(noisy.size() - kTapHeaderBytes));
    ASSERT_TRUE(write_whole_file((folder + "/d-noisy.tap").c_str(), noisy));
    const std::string page = dir.path() + "/report.html";
    PlayerProcess check({"check", "--html", page, folder}, toolbox_path());
    const PlayerResult checked = check.wait(60000);
    // check exits 6 on this mix of tapes; its output and errors are shown if it doesn't.
    ASSERT_EQ(checked.exit_status, 6) << checked.out << checked.err;

    const std::string html = read_file(page);
    // Self-contained: nothing fetched, no file beside it.
    EXPECT_EQ(html.find("src="), std::string::npos);
    EXPECT_EQ(html.find("href=\"http"), std::string::npos);
    EXPECT_EQ(html.find("<link"), std::string::npos);

    // Sorted by the verdict, worst first, as the address asks.
    const PlayerResult dom = open_page("file://" + page + "#sort=verdict-down", "--dump-dom");
    ASSERT_FALSE(dom.timed_out);
    // The script is what sets data-sortable="ready", so finding it in the dumped DOM shows the
    // script ran before the dump.
    ASSERT_NE(dom.out.find("data-sortable=\"ready\""), std::string::npos) << "the page's script did not run\n"
                                                                          << dom.out.substr(0, 2000);
    const size_t body = dom.out.find("<tbody>");
    ASSERT_NE(body, std::string::npos);
    // Only the table body is searched, so header cells can't match the row checks below.
    const std::string rows = dom.out.substr(body, dom.out.find("</tbody>") - body);
    EXPECT_EQ(count_of(rows, "<tr>"), 4u);
    const size_t empty = rows.find("c-empty.tap");
    const size_t damaged = rows.find("b-damaged.tap");
    const size_t noisy_row = rows.find("d-noisy.tap");
    const size_t good = rows.find("a-good.tap");
    // Expected worst-first order: empty, then damaged, then noisy, then good.
    EXPECT_TRUE(empty < damaged && damaged < noisy_row && noisy_row < good) << rows;
    EXPECT_NE(dom.out.find("aria-sort=\"descending\""), std::string::npos);
    EXPECT_EQ(count_of(dom.out, "<svg class=\"timeline\""), 4u);
    EXPECT_EQ(count_of(dom.out, "<svg class=\"histogram\""), 4u);
    // The noisy tape's part shows what no reader understood.
    const size_t noisy_part = dom.out.find("id=\"tape-4\"");
    ASSERT_NE(noisy_part, std::string::npos);
    // Cutting at the next </section> keeps the unread count within the noisy tape's section.
    const std::string part = dom.out.substr(noisy_part, dom.out.find("</section>", noisy_part) - noisy_part);
    EXPECT_NE(part.find("d-noisy.tap"), std::string::npos);
    EXPECT_EQ(count_of(part, "class=\"unread\""), 1u);
    // The damaged tape's failing blocks in red, and marked.
    EXPECT_GE(count_of(dom.out, "class=\"block damaged\""), 2u);
    EXPECT_GE(count_of(dom.out, "class=\"mark\""), 1u);
    EXPECT_GE(count_of(dom.out, "class=\"silence\""), 1u);

    const std::string shot = dir.path() + "/report.png";
    const PlayerResult screenshot = open_page("file://" + page, "--screenshot=" + shot);
    ASSERT_FALSE(screenshot.timed_out);
    const std::string png = read_file(shot);
    // More than 10000 bytes rules out an empty or near-blank image; the next check compares the
    // 8-byte PNG signature.
    ASSERT_GT(png.size(), 10000u) << screenshot.err;
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
}

// info --html draws one tape the same way.
TEST_F(ReportInBrowser, InfoDrawsOneTape) {
    const std::string tape = dir.path() + "/one.tap";
    ASSERT_TRUE(write_whole_file(tape.c_str(), make_tape({test_program("ONE", 0x0801, 100, 1)}).bytes));
    const std::string page = dir.path() + "/one.html";
    PlayerProcess info({"info", "--html", page, tape}, toolbox_path());
    // info on one good tape exits 0, unlike check's 6 above.
    ASSERT_EQ(info.wait(60000).exit_status, 0);
    const PlayerResult dom = open_page("file://" + page, "--dump-dom");
    ASSERT_NE(dom.out.find("data-sortable=\"ready\""), std::string::npos) << dom.out.substr(0, 2000);
    EXPECT_EQ(count_of(dom.out, "<svg class=\"timeline\""), 1u);
    EXPECT_EQ(count_of(dom.out, "<svg class=\"histogram\""), 1u);
    EXPECT_GE(count_of(dom.out, "class=\"file\""), 1u);
    // The single tape's verdict cell reads good.
    EXPECT_NE(dom.out.find(">good</td>"), std::string::npos);
}

}  // namespace
