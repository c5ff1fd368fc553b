// What a person sees of `tavrel play` on a real terminal: tmux runs it, and
// capture-pane reads the screen mid-play and at the end.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "harness/player_process.h"
#include "harness/temp_files.h"

namespace {

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

// A tmux server of the test's own, so that nothing else on the machine is touched.
class Tmux {
public:
    // A server per name: one still shutting down never meets the next.
    explicit Tmux(const std::string& name = "") : socket_("tavrel-test-" + std::to_string(getpid()) + name) {}
    ~Tmux() { shell_output(tmux() + " kill-server 2>/dev/null"); }
    std::string tmux() const { return "tmux -L " + socket_; }
    bool start(const std::string& command, int columns) {
        return system((tmux() + " new-session -d -s play -x " + std::to_string(columns) +
                       " -y 24 '" + command + "'").c_str()) == 0;
    }
    std::string screen() const { return shell_output(tmux() + " capture-pane -p -t play"); }

private:
    std::string socket_;
};

// The screen's first line that shows the tape time, or "".
std::string status_line_of(const std::string& screen) {
    for (const std::string& line : lines_of(screen)) {
        if (line.find(" / 0:57") != std::string::npos) return line;
    }
    return "";
}

// The screen once `shown` holds for it, or as it is after `seconds`: a
// loaded machine is slow to start the programs and to capture the pane,
// so the wait is by the clock, not by a count of looks.
template <typename Shown>
std::string screen_when(const Tmux& tmux, Shown shown, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::string screen = tmux.screen();
    while (!shown(screen) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        screen = tmux.screen();
    }
    return screen;
}

bool exited(const std::string& screen) { return screen.find("EXIT=") != std::string::npos; }

TEST(PlayOnATerminal, OneStatusLineRedrawnInPlaceFittedToTheWidth) {
    if (toolbox_path().empty() || sim_path().empty()) GTEST_SKIP() << "the toolbox is not built";
    if (player_under_launcher()) GTEST_SKIP() << "tmux runs the native toolbox only";
    if (system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    TempDir dir;
    const std::string demo = dir.file("demo.tap");
    ASSERT_EQ(PlayerProcess({"make", "--demo", "-o", demo}, toolbox_path()).wait().exit_status, 0);

    constexpr int kColumns = 72;
    Tmux tmux;
    ASSERT_TRUE(tmux.start(sim_path() + " --pace tape --speed 8 --expect " + demo + " --run -- " +
                               toolbox_path() + " play --port {port} " + demo +
                               "; echo EXIT=$?; sleep 60",
                           kColumns));

    // Mid-play: one status line, however many redraws came before.
    std::string screen = screen_when(
        tmux, [](const std::string& s) { return s.find("% ") != std::string::npos && s.find("KiB/s") != std::string::npos; },
        30);
    const std::string mid = status_line_of(screen);
    ASSERT_FALSE(mid.empty()) << screen;
    int status_lines = 0;
    for (const std::string& line : lines_of(screen)) status_lines += line.find(" / 0:57") != std::string::npos;
    EXPECT_EQ(status_lines, 1) << screen;
    EXPECT_EQ(mid.rfind("[#", 0) == 0 || mid.rfind("[-", 0) == 0, true) << mid;
    EXPECT_LE(mid.size(), static_cast<size_t>(kColumns - 1)) << mid;
    EXPECT_NE(mid.find(" HELLO"), std::string::npos) << mid;
    EXPECT_NE(mid.find("KiB/s"), std::string::npos) << mid;
    EXPECT_NE(screen.find(" >  1  0:00-0:17    HELLO"), std::string::npos) << screen;

    // The end: the last status stays, the device's verdict under it.
    screen = screen_when(tmux, exited, 60);
    ASSERT_NE(screen.find("EXIT=0"), std::string::npos) << screen;
    const std::vector<std::string> lines = lines_of(screen);
    size_t at = 0;
    while (at < lines.size() && lines[at].find(" / 0:57") == std::string::npos) ++at;
    ASSERT_LT(at + 1, lines.size()) << screen;
    const size_t bar_end = lines[at].find("] 100%  0:57 / 0:57  3 BORDER FLASH  ");
    ASSERT_NE(bar_end, std::string::npos) << screen;
    EXPECT_EQ(lines[at].substr(0, bar_end), "[" + std::string(bar_end - 1, '#')) << screen;
    EXPECT_EQ(lines[at + 1].rfind("Success condition received from /dev/pts/", 0), 0u) << screen;
}

// At 40 and 80 columns nothing wraps: the list, the status line; Ctrl-C
// leaves one clean final status line (no "^C" in it, no second copy) and
// the stop line under it.
TEST(PlayOnATerminal, NothingWrapsAtFortyOrEightyColumnsAndCtrlCLeavesOneCleanLine) {
    if (toolbox_path().empty() || sim_path().empty()) GTEST_SKIP() << "the toolbox is not built";
    if (player_under_launcher()) GTEST_SKIP() << "tmux runs the native toolbox only";
    if (system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    TempDir dir;
    const std::string demo = dir.file("demo.tap");
    ASSERT_EQ(PlayerProcess({"make", "--demo", "-o", demo}, toolbox_path()).wait().exit_status, 0);
    // Names as long as an index's descriptions get.
    dir.write("demo.idx", "0x14 HELLO, THE FIRST PART OF A LONG GAME\n0xab7a COUNTDOWN TO THE SECOND LEVEL\n");
    for (const int columns : {40, 80}) {
        SCOPED_TRACE(std::to_string(columns) + " columns");
        Tmux tmux(std::to_string(columns));
        // The shell and the simulator let Ctrl-C pass to the toolbox alone, as
        // an interactive shell does.
        ASSERT_TRUE(tmux.start("trap \"\" INT; " + sim_path() + " --pace tape --speed 4 --timeout-ms 60000 --run -- " +
                                   toolbox_path() + " play --port {port} " + demo +
                                   "; echo EXIT=$?; sleep 60",
                               columns));
        // Ctrl-C as soon as the status line shows, while the tape has most
        // of its 14 seconds to go. (At 40 columns the line has no room for
        // the rate: waiting for it let the tape end first on a busy machine.)
        std::string screen = screen_when(tmux, [](const std::string& s) { return !status_line_of(s).empty(); }, 30);
        ASSERT_NE(status_line_of(screen), "") << screen;
        ASSERT_FALSE(exited(screen)) << screen;
        system((tmux.tmux() + " send-keys -t play C-c").c_str());
        screen = screen_when(tmux, exited, 30);
        ASSERT_NE(screen.find("EXIT=130"), std::string::npos) << screen;
        const std::vector<std::string> lines = lines_of(screen);
        int status_lines = 0;
        size_t last_status = 0;
        for (size_t i = 0; i < lines.size(); ++i) {
            // The file list and the status line never fill the row (a wrapped
            // line would); the lines naming paths may wrap.
            const bool listed = lines[i].rfind("  ", 0) == 0 || lines[i].rfind(" >", 0) == 0;
            const bool status = lines[i].find(" / 0:57") != std::string::npos;
            if (listed || status) {
                EXPECT_LT(lines[i].size(), static_cast<size_t>(columns)) << lines[i];
            }
            if (status) {
                ++status_lines;
                last_status = i;
            }
        }
        EXPECT_EQ(status_lines, 1) << screen;
        EXPECT_EQ(screen.find("^C"), std::string::npos) << screen;
        EXPECT_EQ(lines[last_status + 1].rfind("Stopped at ", 0), 0u) << screen;
        EXPECT_NE(screen.find("    2  0:19-0:38    COUNTDOWN"), std::string::npos) << screen;
    }
}

}  // namespace
