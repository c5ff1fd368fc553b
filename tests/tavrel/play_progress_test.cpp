// The device's pauses as `tavrel play` tells them on a pipe: a request read
// that comes back empty has already waited the port's read time, so the
// pause is counted from before it; past two seconds it is said, and its
// whole length is said when the device asks again.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "play_progress.h"
#include "writers/rom/rom_encoder.h"
#include "tap/test_program.h"
#include "container/tap_file.h"
#include "catalogue/tape_catalog.h"

namespace {

TEST(PlayProgressPauses, CountedFromBeforeTheFirstEmptyRead) {
    const MadeTape made = make_tape({test_program("PROG", 0x0801, 100, 1)});
    const TapeCatalog catalog = catalog_tape_bytes(made.bytes.data(), made.bytes.size());
    PlayProgress progress(catalog, kTapHeaderBytes, 0, "/dev/ttyUSB0", PlayOutput::kPlain);
    const PlaybackSink sink = progress.sink();
    const uint8_t* pulses = made.bytes.data() + kTapHeaderBytes;

    testing::internal::CaptureStdout();
    sink.serving_started(sink.context);
    sink.block_sent(sink.context, pulses, 64);
    // Served for longer than a read's wait: no pause reaches back before
    // the serving began.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    // The first empty read: silent for a read's wait already. With the
    // sleep the pause has lasted at least 2.2 s, 1.7 s of it seen here:
    // sleeping only ever takes longer.
    sink.line_quiet(sink.context);
    std::this_thread::sleep_for(std::chrono::milliseconds(1700));
    sink.line_quiet(sink.context);
    const std::string during = testing::internal::GetCapturedStdout();
    EXPECT_NE(during.find("The device has stopped asking for data at 0:00"), std::string::npos) << during;

    testing::internal::CaptureStdout();
    sink.block_sent(sink.context, pulses + 64, 64);
    const std::string after = testing::internal::GetCapturedStdout();
    // Whole seconds, cut: 0:02 unless the machine was slow to wake the test.
    const std::string said = "The device is asking again after waiting 0:";
    const size_t at = after.find(said);
    ASSERT_NE(at, std::string::npos) << after;
    EXPECT_GE(std::stoi(after.substr(at + said.size(), 2)), 2) << after;
}

}  // namespace
