/*
 * Lays out Enigma boot programs and master loaders as byte images over NOP filler, copying
 * CodePattern templates with put_code and then patching their operands. The boot holds one of
 * three call shapes at kCallAt, with file 1's start placed beside the zero-page pointer bytes
 * $FB/$FC and followed by a jump. The master loader stores its entry address in a vector and
 * places one load call for each later range. Files are written as two-width blocks in the kEnigma
 * timing.
 */
#include "writers/boot_keyed/enigma_encoder.h"

#include "writers/two_width/turbo_encoder.h"

namespace {

constexpr uint8_t kNop = 0xEA;
constexpr size_t kCallAt = 0x10;  // in the boot

void put_word(std::vector<uint8_t>* data, size_t at, uint32_t word) {
    (*data)[at] = static_cast<uint8_t>(word);
    (*data)[at + 1] = static_cast<uint8_t>(word >> 8);
}

}  // namespace

std::vector<uint8_t> enigma_boot_data(const EnigmaBoot& boot) {
    std::vector<uint8_t> data(0x80, kNop);
    const uint8_t lo = static_cast<uint8_t>(boot.start);
    const uint8_t hi = static_cast<uint8_t>(boot.start >> 8);
    // Any shape other than the two named ones selects the ranged call.
    const CodePattern* shape = boot.shape == EnigmaCallShape::kTwoPages  ? &kEnigmaTwoPageCall
                               : boot.shape == EnigmaCallShape::kOnePage ? &kEnigmaOnePageCall
                                                                        : &kEnigmaRangedCall;
    put_code(&data, *shape, kCallAt);
    // Offsets 4 and 8 take the start's low and high bytes, and offsets 6 and 10 take the pointer's
    // zero-page addresses.
    data[kCallAt + 4] = lo;
    data[kCallAt + 6] = 0xFB;  // zero-page pointer
    data[kCallAt + 8] = hi;
    data[kCallAt + 10] = 0xFC;
    switch (boot.shape) {
    case EnigmaCallShape::kTwoPages: {
        data[kCallAt + 14] = 0x00;  // the loader's entry in page 2
        // The jump goes right after the pattern: the opcode, then the address low byte first.
        const size_t jump = kCallAt + kEnigmaTwoPageCall.length;
        data[jump] = boot.jump_indirect ? kEnigmaJumpIndirect : kEnigmaJumpDirect;
        put_word(&data, jump + 1, boot.jump_to);
        break;
    }
    case EnigmaCallShape::kOnePage:
        data[kCallAt + 13] = 0x00;
        data[kCallAt + 16] = 0x00;
        put_word(&data, kCallAt + 18, boot.jump_to);
        break;
    case EnigmaCallShape::kRanged:
        // Only the ranged shape carries file 1's end, at offsets 12 and 14.
        data[kCallAt + 12] = static_cast<uint8_t>(boot.end);
        data[kCallAt + 14] = static_cast<uint8_t>(boot.end >> 8);
        data[kCallAt + 16] = 0x00;
        put_word(&data, kCallAt + 19, boot.jump_to);
        break;
    }
    return data;
}

namespace {

// One load call of either shape at `at`.
void put_load_call(std::vector<uint8_t>* data, size_t at, const EnigmaRange& range, bool xy) {
    // The two shapes swap offsets 3 and 5 between the start's high byte and $FB.
    put_code(data, xy ? kEnigmaLoadCallXy : kEnigmaLoadCall, at);
    (*data)[at + 1] = static_cast<uint8_t>(range.start);
    (*data)[at + (xy ? 3 : 5)] = static_cast<uint8_t>(range.start >> 8);
    (*data)[at + (xy ? 5 : 3)] = 0xFB;
    (*data)[at + 7] = 0xFC;
    (*data)[at + 9] = static_cast<uint8_t>(range.end);
    (*data)[at + 11] = static_cast<uint8_t>(range.end >> 8);
    (*data)[at + 13] = 0x00;
}

}  // namespace

std::vector<uint8_t> enigma_master_loader(const EnigmaMasterLoader& loader) {
    std::vector<uint8_t> data(loader.size, kNop);
    // Turns an address into an index by subtracting the load start, so `vector` and `entry` must
    // lie inside the file.
    const auto offset = [&](uint16_t address) { return static_cast<size_t>(address - loader.start); };
    if (loader.vector != 0) put_word(&data, offset(loader.vector), loader.entry);
    // The decoy sits at index 4 with a fixed range.
    if (loader.decoy) put_load_call(&data, 0x04, {0x1234, 0x5678}, false);
    size_t at = offset(loader.entry);
    for (size_t i = 0; i < loader.later.size(); ++i) {
        put_load_call(&data, at, loader.later[i], i % 2 == 1);
        // The step uses kEnigmaLoadCall's length for both shapes.
        at += kEnigmaLoadCall.length + 3;  // with room between the calls
    }
    return data;
}

void append_enigma_file(std::vector<uint8_t>* out, const std::vector<uint8_t>& bytes, size_t pilot_bytes) {
    append_two_width_block(out, kEnigma, pilot_bytes, bytes.data(), bytes.size());
}
