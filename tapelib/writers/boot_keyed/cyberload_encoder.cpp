#include "writers/boot_keyed/cyberload_encoder.h"

#include <algorithm>

std::vector<uint8_t> cyberload_boot_header(const TapeProgram& boot, uint16_t threshold_cycles, uint8_t pilot,
                                           uint8_t sync) {
    std::vector<uint8_t> plain = header_block(boot);
    plain[kCyberloadThresholdHigh] = static_cast<uint8_t>(threshold_cycles >> 8);
    plain[kCyberloadThresholdLow] = static_cast<uint8_t>(threshold_cycles);
    plain[kCyberloadPilotAt] = pilot;
    plain[kCyberloadSyncAt] = sync;
    std::vector<uint8_t> header = plain;
    for (size_t i = kCyberloadCipherFrom; i < plain.size(); ++i) {
        const uint8_t above = i + 1 < plain.size() ? plain[i + 1] : kCyberloadKey;
        header[i] = static_cast<uint8_t>(plain[i] ^ above);
    }
    return header;
}

std::vector<uint8_t> cyberload_boot_body(size_t size) {
    std::vector<uint8_t> body(size, 0x20);
    std::copy(std::begin(kCyberloadSignature), std::end(kCyberloadSignature), body.begin() + 16);
    return body;
}

namespace {

void append_bit(std::vector<uint8_t>* out, const BitTiming& timing, uint32_t bit) {
    out->push_back(bit != 0 ? timing.one_pulse : timing.zero_pulse);
}

void append_byte(std::vector<uint8_t>* out, const BitTiming& timing, uint8_t value) {
    for (int i = 7; i >= 0; --i) append_bit(out, timing, value >> i & 1u);
}

}  // namespace

std::vector<CyberloadPlaces> append_cyberload_chain(std::vector<uint8_t>* out, const BitTiming& timing,
                                                    uint8_t pilot, uint8_t sync,
                                                    const std::vector<CyberloadFile>& files, size_t pilot_bytes) {
    std::vector<CyberloadPlaces> places;
    CyberloadPlaces place;
    place.offset = out->size();
    for (size_t i = 0; i < pilot_bytes; ++i) append_byte(out, timing, pilot);
    append_byte(out, timing, sync);
    place.data_offset = out->size();
    for (size_t f = 0; f < files.size(); ++f) {
        if (f > 0) place.offset = place.data_offset = out->size();
        append_byte(out, timing, files[f].offset);
        for (uint8_t b : files[f].data) {
            append_byte(out, timing, b);
            append_bit(out, timing, 1);
        }
        // A byte that is no data ends the file; then whether another follows.
        append_byte(out, timing, 0);
        append_bit(out, timing, 0);
        const bool last = f + 1 == files.size();
        append_bit(out, timing, last ? 0 : 1);
        if (last) append_byte(out, timing, 0);
        place.end_offset = out->size();
        places.push_back(place);
    }
    return places;
}
