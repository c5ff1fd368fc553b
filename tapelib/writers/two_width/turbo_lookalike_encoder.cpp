/*
 * Lays out the blocks of the look-alike loaders as plain bytes. Two helpers store 16-bit values
 * low byte first or high byte first. Each builder writes its header fields in its loader's order,
 * then the data. Two of them append an XOR check that can be spoilt on request. power_load_boot
 * patches a boot program image.
 */
#include "writers/two_width/turbo_lookalike_encoder.h"

namespace {

// Only the low 16 bits are kept: 0x1234 gives 0x34, 0x12.
void put_lo_hi(std::vector<uint8_t>* out, uint32_t value) {
    out->push_back(static_cast<uint8_t>(value));
    out->push_back(static_cast<uint8_t>(value >> 8));
}

// 0x1234 gives 0x12, 0x34.
void put_hi_lo(std::vector<uint8_t>* out, uint32_t value) {
    out->push_back(static_cast<uint8_t>(value >> 8));
    out->push_back(static_cast<uint8_t>(value));
}

}  // namespace

std::vector<uint8_t> anirog_block(uint16_t start, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> out{0x01};
    put_lo_hi(&out, start);
    // The end is summed in 32 bits and truncated. start 0xF000 with 0x1000 bytes gives 0x10000,
    // stored as 00 00.
    put_lo_hi(&out, start + static_cast<uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

std::vector<uint8_t> turbo220_block(uint16_t start, uint16_t exec, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> out;
    put_lo_hi(&out, start);
    put_lo_hi(&out, start + static_cast<uint32_t>(data.size()));
    // exec is high byte first, unlike the two addresses before it.
    put_hi_lo(&out, exec);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

std::vector<uint8_t> lk_avalon_block(uint16_t start, const std::vector<uint8_t>& data, bool damage_check) {
    std::vector<uint8_t> out{0x00};
    put_hi_lo(&out, start + static_cast<uint32_t>(data.size()));
    put_hi_lo(&out, start);
    out.insert(out.end(), data.begin(), data.end());
    uint8_t check = 0;
    // Starting at 1 skips the leading $00, so the check covers the four address bytes and the
    // data.
    for (size_t i = 1; i < out.size(); ++i) check ^= out[i];
    // XOR with 0x80 flips the top bit, so a damaged check never equals the true one.
    out.push_back(damage_check ? static_cast<uint8_t>(check ^ 0x80) : check);
    return out;
}

std::vector<uint8_t> american_action_block(uint8_t flag, const std::string& name, uint16_t start,
                                           const std::vector<uint8_t>& data) {
    std::vector<uint8_t> out;
    out.reserve(1 + name.size() + 4 + data.size());
    out.push_back(flag);
    for (char c : name) out.push_back(static_cast<uint8_t>(c));
    // Summed in 32 bits: empty data gives 0xFFFFFFFF, stored as FF FF.
    put_hi_lo(&out, static_cast<uint32_t>(data.size()) - 1);
    put_hi_lo(&out, start);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

std::vector<uint8_t> power_load_block(const std::vector<uint8_t>& data, const std::vector<uint8_t>& extra,
                                      bool damage_check) {
    // Sized before the first byte: GCC 12 at -O3 misreads inserts into a
    // vector of one byte as writes out of bounds.
    std::vector<uint8_t> out;
    out.reserve(1 + data.size() + extra.size() + 1 + 8);
    out.push_back(0x00);
    out.insert(out.end(), data.begin(), data.end());
    out.insert(out.end(), extra.begin(), extra.end());
    uint8_t check = 0;
    // Covers data and extra but not the leading $00. The eight trailing $00 come after the check
    // and are not in it.
    for (size_t i = 1; i < out.size(); ++i) check ^= out[i];
    out.push_back(damage_check ? static_cast<uint8_t>(check ^ 0x80) : check);
    out.insert(out.end(), 8, 0x00);
    return out;
}

std::vector<uint8_t> power_load_boot(uint16_t start, uint16_t end) {
    // LDA #$37, STA $01, then code; start and end where the loader takes them.
    std::vector<uint8_t> boot(0x60, 0xEA);
    boot[0] = 0xA9;
    boot[1] = 0x37;
    boot[2] = 0x85;
    boot[3] = 0x01;
    // Every byte not set here keeps the 0xEA fill.
    boot[0x17] = static_cast<uint8_t>(start);
    boot[0x18] = static_cast<uint8_t>(start >> 8);
    boot[0x2B] = static_cast<uint8_t>(end);
    boot[0x2C] = static_cast<uint8_t>(end >> 8);
    return boot;
}
