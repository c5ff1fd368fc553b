/*
 * Assembles test blocks for bit-pilot loaders as TAP pulse bytes. Each writer first builds the
 * block's bytes in a vector, with its sums and end markers, then appends the pilot, the bytes
 * through the two-width byte encoder and a pulse trailer.
 */
#include "writers/bit_pilot/bit_pilot_encoder.h"

#include "writers/two_width/turbo_encoder.h"

namespace {

void append_bytes(std::vector<uint8_t>* out, const TwoWidthFamily& family, const std::vector<uint8_t>& bytes) {
    for (uint8_t value : bytes) append_two_width_byte(out, family, value);
}

// Unlike append_bit_pilot, no bit of the other width follows the run.
void append_trailer(std::vector<uint8_t>* out, const TwoWidthFamily& family, size_t count) {
    out->insert(out->end(), count, family.pilot_kind == PilotKind::kOneBits ? family.one_pulse : family.zero_pulse);
}

}  // namespace

void append_bit_pilot(std::vector<uint8_t>* out, const TwoWidthFamily& family, size_t count) {
    const bool ones = family.pilot_kind == PilotKind::kOneBits;
    out->insert(out->end(), count, ones ? family.one_pulse : family.zero_pulse);
    out->push_back(ones ? family.zero_pulse : family.one_pulse);
}

void append_novaload_file(std::vector<uint8_t>* out, const std::string& name, uint16_t start,
                          const std::vector<uint8_t>& data, int damage_sum) {
    const uint32_t end = start + static_cast<uint32_t>(data.size());
    std::vector<uint8_t> bytes = {static_cast<uint8_t>(name.size())};
    bytes.insert(bytes.end(), name.begin(), name.end());
    // Each field is written low byte first, and only its low 16 bits are kept.
    const uint32_t fields[3] = {start - 256u, end, static_cast<uint32_t>(data.size()) + 256u};
    for (uint32_t field : fields) {
        bytes.push_back(static_cast<uint8_t>(field));
        bytes.push_back(static_cast<uint8_t>(field >> 8));
    }
    uint8_t sum = 0;
    for (uint8_t value : bytes) sum = static_cast<uint8_t>(sum + value);
    int sums = 0;
    // Each sum byte is also added to the running sum, so the next sum covers it too.
    const auto put_sum = [&] {
        const uint8_t written = sums++ == damage_sum ? static_cast<uint8_t>(sum ^ 0x5A) : sum;
        bytes.push_back(written);
        sum = static_cast<uint8_t>(sum + written);
    };
    // One sum goes before each 256-byte piece and one after the last. For example, 300 data bytes
    // give sums 0 and 1 before the pieces and sum 2 at the end. Empty data gives only the final
    // sum, which covers the header.
    for (size_t at = 0; at < data.size(); at += 256) {
        put_sum();
        for (size_t i = at; i < data.size() && i < at + 256; ++i) {
            bytes.push_back(data[i]);
            sum = static_cast<uint8_t>(sum + data[i]);
        }
    }
    put_sum();
    append_bit_pilot(out, kNovaload, kNovaloadPilotBits);
    // The $AA after the pilot goes through the byte encoder ahead of the block's bytes.
    append_two_width_byte(out, kNovaload, 0xAA);
    append_bytes(out, kNovaload, bytes);
    append_trailer(out, kNovaload, kNovaloadTrailerBits);
}

void append_novaload_special_chain(std::vector<uint8_t>* out, const std::vector<ChainPage>& pages,
                                   int damage_sum) {
    std::vector<uint8_t> bytes = {0xAA, 0x55};
    for (size_t n = 0; n < pages.size(); ++n) {
        // Unlike Novaload, each page's sum starts again from its page byte and does not carry over
        // from the page before.
        uint8_t sum = pages[n].page;
        bytes.push_back(pages[n].page);
        for (uint8_t value : pages[n].bytes) {
            bytes.push_back(value);
            sum = static_cast<uint8_t>(sum + value);
        }
        bytes.push_back(static_cast<int>(n) == damage_sum ? static_cast<uint8_t>(~sum) : sum);
    }
    bytes.push_back(0);
    append_bit_pilot(out, kNovaload, kNovaloadPilotBits);
    append_bytes(out, kNovaload, bytes);
    append_trailer(out, kNovaload, kNovaloadTrailerBits);
}

void append_ocean_chain(std::vector<uint8_t>* out, int variant, const std::vector<ChainPage>& pages) {
    std::vector<uint8_t> bytes;
    if (variant != 1) bytes.push_back(0xAA);
    for (const ChainPage& page : pages) {
        bytes.push_back(page.control);
        bytes.push_back(page.page);
        bytes.insert(bytes.end(), page.bytes.begin(), page.bytes.end());
    }
    append_bit_pilot(out, kOceanImagine, kOceanPilotBits);
    // Variant 3 ends with 64 bytes of $02 and has no trailer pulses. Variants 1 and 2 end with two
    // $00 bytes and a trailer.
    if (variant == 3) {
        bytes.insert(bytes.end(), kOceanF3TrailerBytes, 0x02);
        append_bytes(out, kOceanImagine, bytes);
        return;
    }
    bytes.push_back(0);  // a control byte, then the end page
    bytes.push_back(0);
    append_bytes(out, kOceanImagine, bytes);
    append_trailer(out, kOceanImagine, kOceanTrailerBits);
}
