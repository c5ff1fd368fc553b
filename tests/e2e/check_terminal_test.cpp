// What a person sees of `tavrel check` on a real terminal: tmux runs it
// with the results going to a file, and capture-pane reads the progress bar
// on standard error mid-check, and the screen it leaves.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "harness/player_process.h"
#include "harness/temp_files.h"

namespace {

TEST(CheckOnATerminal, ProgressBarOnStandardErrorClearedAtTheEnd) {
    if (toolbox_path().empty()) GTEST_SKIP() << "the toolbox is not built";
    if (toolbox_under_launcher()) GTEST_SKIP() << "tmux runs the native toolbox only";
    if (system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    TempDir dir;
    // Long tapes of pulses no reader knows: a few seconds of checking on one job.
    ASSERT_EQ(system(("mkdir " + dir.file("tapes")).c_str()), 0);
    for (int i = 0; i < 4; ++i) {
        dir.write("tapes/t" + std::to_string(i) + ".tap", make_tap(make_pulses(12u << 20, static_cast<unsigned>(i + 1))));
    }
    const std::string tmux = "tmux -L tavrel-check-test-" + std::to_string(getpid());
    const std::string results = dir.file("results.txt");
    ASSERT_EQ(system((tmux + " new-session -d -s check -x 100 -y 10 '" + toolbox_path() + " check --jobs 1 " +
                      dir.file("tapes") + " > " + results + "; echo ended; sleep 60'")
                         .c_str()),
              0);
    std::string bar;
    std::string screen;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < until) {
        screen = shell_output(tmux + " capture-pane -p -t check");
        if (screen.find("ended") != std::string::npos) break;
        const size_t at = screen.find(" tapes  ");
        if (at != std::string::npos) bar = screen.substr(screen.rfind('\n', at) + 1, screen.find('\n', at) - screen.rfind('\n', at) - 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    system((tmux + " kill-server 2>/dev/null").c_str());
    ASSERT_NE(screen.find("ended"), std::string::npos) << screen;
    // Mid-check: the bar, tapes and megabytes, within the width.
    ASSERT_FALSE(bar.empty()) << "no progress bar was seen";
    EXPECT_EQ(bar.rfind("[", 0), 0u) << bar;
    EXPECT_NE(bar.find("/4 tapes"), std::string::npos) << bar;
    EXPECT_NE(bar.find(" MB"), std::string::npos) << bar;
    EXPECT_LT(bar.size(), 100u);
    // At the end the bar is gone: the screen holds only the shell's word.
    EXPECT_EQ(screen.find("tapes  "), std::string::npos) << screen;
    const std::string out = read_file(results);
    EXPECT_NE(out.find("4 tapes: "), std::string::npos) << out;
    EXPECT_EQ(out.find('\r'), std::string::npos) << "the bar went to the results";
}

}  // namespace
