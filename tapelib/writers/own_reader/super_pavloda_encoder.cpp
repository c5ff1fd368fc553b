#include "writers/own_reader/super_pavloda_encoder.h"

namespace {

enum : size_t { kShort, kMedium, kLong };

std::vector<uint8_t> with_check(std::vector<uint8_t> bytes, size_t from) {
    uint32_t sum = 0;
    for (size_t i = from; i < bytes.size(); ++i) sum += bytes[i];
    bytes.push_back(super_pavloda_check(sum, bytes.size() - from));
    return bytes;
}

// The bits, most significant first, as the saver writes them from state 1:
// a 1 is a short pulse; a 0 takes the next bit along, 0 1 a long pulse and
// 0 0 a medium one that changes to state 2, where a 0 is a short pulse and
// a 1 a medium one back to state 1. A lone 0 at the end in state 1 is a
// medium pulse too: true then.
bool append_bits(std::vector<uint8_t>* out, const uint8_t widths[3], const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> bits;
    for (uint8_t value : bytes) {
        for (int k = 7; k >= 0; --k) bits.push_back(static_cast<uint8_t>((value >> k) & 1));
    }
    bool state1 = true;
    for (size_t i = 0; i < bits.size();) {
        if (!state1) {
            out->push_back(widths[bits[i] == 0 ? kShort : kMedium]);
            state1 = bits[i] == 1;
            ++i;
        } else if (bits[i] == 1) {
            out->push_back(widths[kShort]);
            ++i;
        } else if (i + 1 == bits.size()) {
            out->push_back(widths[kMedium]);
            return true;
        } else {
            const bool one_next = bits[i + 1] == 1;
            out->push_back(widths[one_next ? kLong : kMedium]);
            state1 = one_next;
            i += 2;
        }
    }
    return false;
}

}  // namespace

std::vector<SuperPavlodaSubBlock> super_pavloda_chain(uint8_t block, uint16_t address,
                                                      const std::vector<uint8_t>& data) {
    if (data.empty()) return {};
    const size_t secondaries = (data.size() - 1) / kSuperPavlodaPage;
    const size_t first = data.size() - secondaries * kSuperPavlodaPage;
    const uint8_t offset = static_cast<uint8_t>(kSuperPavlodaPage - first);  // 256 bytes: 0
    const uint32_t stored = static_cast<uint16_t>(address - offset);
    std::vector<SuperPavlodaSubBlock> chain;
    SuperPavlodaSubBlock primary;
    primary.leader = kSuperPavlodaPrimaryLeader;
    primary.bytes = with_check({block, 0, static_cast<uint8_t>(stored), static_cast<uint8_t>(stored >> 8),
                                static_cast<uint8_t>(secondaries), offset},
                               0);
    std::vector<uint8_t> part(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(first));
    part = with_check(std::move(part), 0);
    primary.bytes.insert(primary.bytes.end(), part.begin(), part.end());
    chain.push_back(std::move(primary));
    for (size_t k = 1; k <= secondaries; ++k) {
        SuperPavlodaSubBlock secondary;
        secondary.leader = kSuperPavlodaSecondaryLeader;
        secondary.bytes = {block, static_cast<uint8_t>(k)};
        const auto from = data.begin() + static_cast<std::ptrdiff_t>(first + (k - 1) * kSuperPavlodaPage);
        secondary.bytes.insert(secondary.bytes.end(), from, from + kSuperPavlodaPage);
        secondary.bytes = with_check(std::move(secondary.bytes), 0);
        chain.push_back(std::move(secondary));
    }
    return chain;
}

SuperPavlodaPulses append_super_pavloda_sub_block(std::vector<uint8_t>* out, const uint8_t widths[3],
                                                  const SuperPavlodaSubBlock& sub) {
    const size_t start = out->size();
    out->insert(out->end(), sub.leader, widths[kShort]);
    out->push_back(widths[kMedium]);
    std::vector<uint8_t> bytes(kSuperPavlodaSync, kSuperPavlodaSync + sizeof kSuperPavlodaSync);
    // The sync alone ends on a pulse in state 1: its pulses are where the
    // whole stream's begin.
    std::vector<uint8_t> sync_pulses;
    append_bits(&sync_pulses, widths, bytes);
    bytes.insert(bytes.end(), sub.bytes.begin(), sub.bytes.end());
    SuperPavlodaPulses pulses;
    pulses.before_bytes = out->size() - start + sync_pulses.size();
    pulses.spare_bit = append_bits(out, widths, bytes);
    return pulses;
}

void append_super_pavloda_chain(std::vector<uint8_t>* out, const uint8_t widths[3], uint8_t block, uint16_t address,
                                const std::vector<uint8_t>& data) {
    for (const SuperPavlodaSubBlock& sub : super_pavloda_chain(block, address, data)) {
        append_super_pavloda_sub_block(out, widths, sub);
    }
}
