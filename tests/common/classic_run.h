// The classic player run over a whole tape to a device that takes every
// block, and the numbers its output and info's carry: shared by the tests
// that compare the toolbox's times with the classic player's.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "harness/player_process.h"
#include "harness/pty_device.h"

// Plays the file from `start` to its end, then reports success; gives the
// player's result.
inline PlayerResult play_whole(const std::string& tap_path, size_t file_size,
                               const std::vector<std::string>& options = {}, size_t start = 20) {
    PtyDevice device;
    std::vector<std::string> args = options;
    args.push_back(device.port_name());
    args.push_back(tap_path);
    PlayerProcess player(args);
    if (!device_handshake(device)) return player.stop(9);
    EXPECT_EQ(device_request(device, 'h', 20).size(), 20u);
    for (size_t left = file_size - start; left > 0;) {
        const size_t n = std::min<size_t>(64, left);
        const std::string block = device_request(device, 'd', n);
        EXPECT_EQ(block.size(), n) << left << " bytes left";
        if (block.size() != n) return player.stop(9);
        left -= n;
    }
    device.send("e");
    return player.wait();
}

// "m:ss" of the classic player's last "Buffer time=" line.
inline std::string last_time_line(const std::string& out) {
    const std::string mark = "\rBuffer time=";
    const size_t at = out.rfind(mark);
    if (at == std::string::npos) return "";
    const size_t from = at + mark.size();
    return out.substr(from, out.find(' ', from) - from);
}

// The cycle count info gives in parentheses after its tape time.
inline uint64_t info_cycles(const std::string& out) {
    const size_t at = out.find('(', out.find("Tape time:  "));
    return at == std::string::npos ? 0 : std::stoull(out.substr(at + 1));
}

inline std::string minutes_seconds(uint64_t cycles, uint64_t clock_hz = 985248) {
    const uint64_t seconds = cycles / clock_hz;
    char text[32];
    snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(seconds / 60),
             static_cast<unsigned long long>(seconds % 60));
    return text;
}
