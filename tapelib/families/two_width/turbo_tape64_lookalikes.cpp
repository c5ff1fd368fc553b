#include "families/two_width/turbo_tape64_lookalikes.h"

#include "model/petscii.h"

namespace {

uint16_t word_lo_hi(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint16_t word_hi_lo(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// The block ends where its header says, give or take a trailer.
bool ends_there(size_t count, size_t length) {
    return count >= length && count - length <= kLookalikeTrailerBytes;
}

// The block must end where its header says; then it is taken on its
// check, or, after every other family, failing it.
bool lk_avalon(const uint8_t* bytes, size_t count, bool check_fails, LookalikeBlock* block) {
    if (count < 6 || bytes[0] != 0x00) return false;
    const uint16_t end = word_hi_lo(bytes + 1);
    const uint16_t start = word_hi_lo(bytes + 3);
    if (end <= start) return false;
    const size_t size = static_cast<size_t>(end - start);
    const size_t length = 5 + size + 1;
    if (!ends_there(count, length)) return false;
    uint8_t check = 0;
    for (size_t i = 1; i < 5 + size; ++i) check ^= bytes[i];
    const bool fits = check == bytes[5 + size];
    if (fits == check_fails) return false;
    *block = {LoaderFamily::kLkAvalon, start, 5, size, length, fits ? CheckState::kFits : CheckState::kFails,
              false, {}};
    return true;
}

bool anirog(const uint8_t* bytes, size_t count, LookalikeBlock* block) {
    if (count < 5 || bytes[0] != 0x01) return false;
    const uint16_t start = word_lo_hi(bytes + 1);
    const uint16_t end = word_lo_hi(bytes + 3);
    if (end <= start || !ends_there(count, 5u + (end - start))) return false;
    *block = {LoaderFamily::kAnirog, start, 5, static_cast<size_t>(end - start), 5u + (end - start),
              CheckState::kNone, false, {}};
    return true;
}

bool turbo_220(const uint8_t* bytes, size_t count, LookalikeBlock* block) {
    if (count < 6) return false;
    const uint16_t start = word_lo_hi(bytes);
    const uint16_t end = word_lo_hi(bytes + 2);
    if (end <= start || !ends_there(count, 6u + (end - start))) return false;
    *block = {LoaderFamily::kTurbo220, start, 6, static_cast<size_t>(end - start), 6u + (end - start),
              CheckState::kNone, false, {}};
    return true;
}

bool printable_name(const uint8_t* name, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        const uint8_t c = name[i];
        if (!((c >= 0x20 && c <= 0x5F) || (c >= 0xC1 && c <= 0xDA))) return false;
    }
    return true;
}

// Flag, name, size-1 (hi, lo), start (hi, lo): the name's length is not
// stored, the start address ($0801 or $0820) marks its end.
bool american_action(const uint8_t* bytes, size_t count, LookalikeBlock* block) {
    for (size_t name = 0; name <= kAmericanActionMaxName; ++name) {
        const size_t at = 1 + name + 2;  // the start address
        if (at + 2 > count) return false;
        if (bytes[at] != 0x08 || (bytes[at + 1] != 0x01 && bytes[at + 1] != 0x20)) continue;
        const size_t size = static_cast<size_t>(word_hi_lo(bytes + 1 + name)) + 1;
        const uint16_t start = word_hi_lo(bytes + at);
        if (start + size > 0x10000 || !ends_there(count, at + 2 + size)) continue;
        if (!printable_name(bytes + 1, name)) continue;
        *block = {LoaderFamily::kAmericanAction, start, at + 2, size, at + 2 + size, CheckState::kNone, true,
                  tape_name_to_ascii(bytes + 1, name)};
        return true;
    }
    return false;
}

}  // namespace

bool read_power_load_boot(const uint8_t* boot, size_t size, PowerLoadBoot* found) {
    // The first bytes of each boot, and where it keeps start and end.
    struct Variant {
        uint8_t first[3];
        size_t start_at;
        size_t end_at;
    };
    static constexpr Variant kVariants[] = {
        {{0xA0, 0x00, 0x4C}, 0x07, 0x1B},
        {{0xA9, 0x37, 0x85}, 0x17, 0x2B},
    };
    for (const Variant& v : kVariants) {
        if (size < v.end_at + 2 || boot[0] != v.first[0] || boot[1] != v.first[1] || boot[2] != v.first[2]) continue;
        found->start = word_lo_hi(boot + v.start_at);
        found->end = word_lo_hi(boot + v.end_at);
        if (found->end <= found->start) found->end = 0;
        return true;
    }
    return false;
}

bool read_power_load(const uint8_t* bytes, size_t count, const PowerLoadBoot& boot, LookalikeBlock* block) {
    if (count < 2 || bytes[0] != 0x00) return false;
    size_t check_at = count - 1;
    while (check_at > 1 && bytes[check_at] == 0) --check_at;
    if (bytes[check_at] == 0) return false;  // nothing but $00 after the sync
    uint8_t sum = 0;
    for (size_t i = 1; i <= check_at; ++i) sum ^= bytes[i];
    *block = {LoaderFamily::kPowerLoad, boot.start, 1, check_at - 1, check_at + 1,
              sum == 0 ? CheckState::kFits : CheckState::kFails, false, {}};
    return true;
}

bool read_turbo_lookalike(const uint8_t* bytes, size_t count, LookalikeBlock* block) {
    // The family with a check first; of the others, the one whose header
    // says most (a printable name and a fixed start) before the plainer;
    // last the family with a check that failed it.
    return lk_avalon(bytes, count, false, block) || anirog(bytes, count, block) ||
           american_action(bytes, count, block) || turbo_220(bytes, count, block) ||
           lk_avalon(bytes, count, true, block);
}
