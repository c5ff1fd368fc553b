/*
 * Recovers each later stage's reading parameters from the code of the loader that runs it. Loader
 * 2 is first deciphered in place by replaying its own XOR loop. Then byte patterns are searched
 * for: the CIA timer setup and the pilot and sync compares. The bytes at fixed offsets from each
 * match are read out. cyberload_f2_parameters lays what it finds over the F1 values, and
 * cyberload_stage_parameters changes nothing unless all of it is found.
 */
#include "families/boot_keyed/cyberload_loaders.h"

#include <algorithm>
#include <iterator>

namespace {

// The loop reads a little past the file; on the machine that is whatever
// memory holds.
constexpr size_t kSlackBytes = 256;

// Where `pattern` first matches (its zero bytes any value, past its
// first), or code.size().
template <size_t N>
size_t find_pattern(const std::vector<uint8_t>& code, const uint8_t (&pattern)[N]) {
    if (code.size() < N) return code.size();
    for (size_t i = 0; i + N <= code.size(); ++i) {
        bool match = true;
        for (size_t j = 0; j < N && match; ++j) match = pattern[j] == 0 || code[i + j] == pattern[j];
        if (match) return i;
    }
    return code.size();
}

}  // namespace

bool cyberload_decipher_loader2(std::vector<uint8_t>* code) {
    std::vector<uint8_t>& c = *code;
    const auto loop = std::search(c.begin(), c.end(), std::begin(kCyberloadDecipherLoop), std::end(kCyberloadDecipherLoop));
    const size_t k = static_cast<size_t>(loop - c.begin());
    // The count sits 8 bytes before the loop, so a loop nearer the start has no readable count;
    // the area's two bytes, 2 and 1 before it, are then in range too.
    if (loop == c.end() || k < kCyberloadCountBefore) return false;
    const uint32_t count = c[k - kCyberloadCountBefore];
    const uint32_t area = static_cast<uint32_t>(c[k - kCyberloadAreaBefore] | c[k - kCyberloadAreaBefore + 1] << 8);
    const size_t size = c.size();
    // Zero padding lets the loop write addresses past the file, as the machine would, before the
    // resize below drops them again.
    c.resize(size + kSlackBytes, 0);
    // X runs from the count down to 1; the keys from X AND 15 down to 0.
    for (uint32_t x = count; x >= 1; --x) {
        // Example: area $0010 and x = 5 give address $0015, index 19, and key index j = 5, so byte
        // 19 becomes 5 XOR itself XOR keys 5 down to 0.
        const uint32_t address = area + x;
        // Addresses below $0002 fall before the file's first byte and have no place in it.
        if (address < kCyberloadLoader2Address) continue;
        const size_t i = address - kCyberloadLoader2Address;
        if (i >= c.size()) continue;
        const uint32_t j = x & 0x0F;
        uint8_t v = static_cast<uint8_t>(j ^ c[i]);
        for (uint32_t y = j + 1; y-- > 0;) v ^= kCyberloadLoaderKeys[y];
        c[i] = v;
    }
    c.resize(size);
    return true;
}

CyberloadLoaderFinds find_cyberload_loader(const std::vector<uint8_t>& code) {
    CyberloadLoaderFinds finds;
    const size_t timer = find_pattern(code, kCyberloadTimerPattern);
    if (timer < code.size()) {
        finds.has_timer = true;
        finds.timer_at = timer;
        // The low operand is at offset 1 and the high at offset 6.
        finds.timer_cycles =
            static_cast<uint16_t>(code[timer + kCyberloadTimerHighAt] << 8 | code[timer + kCyberloadTimerLowAt]);
    }
    const size_t pilot = find_pattern(code, kCyberloadPilotPattern);
    if (pilot < code.size()) {
        finds.has_pilot = true;
        finds.pilot_at = pilot;
        finds.pilot_byte = code[pilot + kCyberloadPilotByteAt];
        finds.sync_byte = code[pilot + kCyberloadSyncByteAt];
    }
    return finds;
}

CyberloadF2Parameters cyberload_f2_parameters(std::vector<uint8_t> loader2, const CyberloadParameters& f1) {
    cyberload_decipher_loader2(&loader2);
    const CyberloadLoaderFinds finds = find_cyberload_loader(loader2);
    CyberloadF2Parameters f2;
    f2.reading = f1;
    // Key offsets reach up to 51 bytes past the timer match, which can lie beyond a short loader;
    // the default stands in then.
    const auto at = [&](size_t i, uint8_t otherwise) { return i < loader2.size() ? loader2[i] : otherwise; };
    if (finds.has_timer) {
        // An unknown timer leaves the F1 timing in place.
        cyberload_timing(finds.timer_cycles, &f2.reading.timing);
        f2.key1 = at(finds.timer_at + kCyberloadKey1After, kCyberloadDefaultKey1);
        f2.key2 = at(finds.timer_at + kCyberloadKey2After, kCyberloadDefaultKey2);
    }
    if (finds.has_pilot) {
        f2.reading.pilot_byte = finds.pilot_byte;
        f2.reading.sync_byte = finds.sync_byte;
        // This test runs after the timer branch, so an LDY loader's single key replaces any keys
        // read there.
        if (at(finds.pilot_at + kCyberloadLdyAfter, 0) == kCyberloadLdy) {
            f2.key1 = at(finds.pilot_at + kCyberloadSingleKeyAfter, kCyberloadDefaultKey1);
            f2.key2 = 0;
        }
    }
    return f2;
}

bool cyberload_stage_parameters(const std::vector<uint8_t>& loader, CyberloadParameters* parameters) {
    const CyberloadLoaderFinds finds = find_cyberload_loader(loader);
    if (!finds.has_timer || !finds.has_pilot) return false;
    // Working on a copy leaves *parameters untouched when the timer is of no known speed.
    CyberloadParameters found = *parameters;
    if (!cyberload_timing(finds.timer_cycles, &found.timing)) return false;
    found.pilot_byte = finds.pilot_byte;
    found.sync_byte = finds.sync_byte;
    *parameters = found;
    return true;
}
