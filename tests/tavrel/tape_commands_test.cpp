// The toolbox's tape commands over tapes our encoders write: what index
// and info print.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "tap/test_program.h"
#include "tap_file.h"
#include "turbo_encoder.h"

namespace {

std::string temp_path(const char* name) {
    return ::testing::TempDir() + "tape_commands_test_" + name;
}

// What index and info print for a boot file and Turbo Tape 64 files.
TEST(CatalogCommands, IndexAndInfoListEveryFile) {
    const MadeTape made = make_turbo_tape({test_program("LEVEL 1", 0x2000, 100, 1), test_program("LEVEL 2", 0x3000, 100, 2)},
                                          {test_program("BOOT", 0x0801, 50, 3)});
    ASSERT_EQ(made.pilot_offsets.size(), 3u);
    const std::string path = temp_path("commands.tap");
    ASSERT_TRUE(write_whole_file(path.c_str(), made.bytes));
    std::vector<char> arg(path.begin(), path.end());
    arg.push_back('\0');
    char* argv[] = {arg.data()};

    testing::internal::CaptureStdout();
    EXPECT_EQ(run_index(1, argv), 0);
    const std::string index = testing::internal::GetCapturedStdout();
    char expected[200];
    snprintf(expected, sizeof expected, "0x14 BOOT\n0x%zx LEVEL 1\n0x%zx LEVEL 2\n", made.pilot_offsets[1],
             made.pilot_offsets[2]);
    EXPECT_EQ(index, expected);

    InfoRequest request;
    request.tapes = {path};
    request.wide = true;
    testing::internal::CaptureStdout();
    EXPECT_EQ(run_info(request), 0);
    const std::string info = testing::internal::GetCapturedStdout();
    std::remove(path.c_str());
    EXPECT_NE(info.find("Files:      3\n"), std::string::npos) << info;
    const std::string line2 = info.substr(info.find("\n   2  "), 120);
    for (const char* part : {"Turbo Tape 64", "LEVEL 1", "$2000-$2064", "check fits", "tape 0:"}) {
        EXPECT_NE(line2.find(part), std::string::npos) << part << " in " << line2;
    }
    EXPECT_NE(info.find("   1  0x14       ROM loader     BOOT"), std::string::npos) << info;
}

}  // namespace
