// Tests of the real toolbox on the demo tape it makes, in a folder of their
// own, with the simulated device where one is needed.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/player_process.h"
#include "harness/temp_files.h"

class DemoTapeTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (toolbox_path().empty()) GTEST_SKIP() << "the toolbox is not built";
        ASSERT_EQ(tool({"make", "--demo", "-o", demo_}).exit_status, 0);
    }

    static bool simulator_usable() { return !sim_path().empty() && !player_under_launcher(); }

    static PlayerResult tool(const std::vector<std::string>& args) {
        PlayerProcess process(args, toolbox_path());
        return process.wait(30000);
    }

    // `tavrel play` with `play_args` to the simulated device, which checks
    // that it receives `tape` from offset `start`.
    static PlayerResult play_to_sim(const std::string& tape, unsigned start,
                                    const std::vector<std::string>& play_args) {
        std::vector<std::string> args = {"--pace", "fast", "--expect", tape, "--start",
                                         std::to_string(start), "--run", "--", toolbox_path(),
                                         "play", "--port", "{port}"};
        args.insert(args.end(), play_args.begin(), play_args.end());
        PlayerProcess sim(args, sim_path());
        return sim.wait(60000);
    }

    TempDir dir_;
    const std::string demo_ = dir_.file("demo.tap");
};
