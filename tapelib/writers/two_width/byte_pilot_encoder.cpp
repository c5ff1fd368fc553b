/*
 * Builds the byte layouts that follow the sync for several byte-pilot two-width loaders, and
 * writes a ROM file with a header the caller makes. The block builders put addresses low byte
 * first through push_address, then add the data and an XOR of it. They can spoil that XOR so that
 * a test tape fails its check. The ROM writer sends each of its two parts twice.
 */
#include "writers/two_width/byte_pilot_encoder.h"

#include <algorithm>
#include <cstring>

namespace {

// Low byte first, and bits above 16 are dropped: $12345 is pushed as $45, $23.
void push_address(std::vector<uint8_t>* bytes, uint32_t address) {
    bytes->push_back(static_cast<uint8_t>(address));
    bytes->push_back(static_cast<uint8_t>(address >> 8));
}

}  // namespace

std::vector<uint8_t> burner_boot_header(const TapeProgram& boot, const BurnerLayout& layout, bool msb_first,
                                        uint8_t pilot, uint8_t sync) {
    std::vector<uint8_t> header = header_block(boot);
    // Only the order, pilot and sync slots are overwritten, each XORed with kBurnerKey; the rest
    // of header_block's bytes stay as they are.
    header[layout.order] = static_cast<uint8_t>((msb_first ? kBurnerRol : kBurnerRor) ^ kBurnerKey);
    header[layout.pilot] = static_cast<uint8_t>(pilot ^ kBurnerKey);
    header[layout.sync] = static_cast<uint8_t>(sync ^ kBurnerKey);
    return header;
}

void append_rom_file_with_header(std::vector<uint8_t>* out, const std::vector<uint8_t>& header,
                                 const std::vector<uint8_t>& body) {
    // Header and body each go out twice: the second copy follows a gap and uses the repeat sync.
    // Each pair ends in trailer pulses. The data pilot comes straight after the header's trailer.
    append_pulses(out, kShortPulse, kHeaderPilotPulses);
    append_block(out, kFirstSyncStart, header.data(), header.size());
    append_pulses(out, kShortPulse, kRepeatGapPulses);
    append_block(out, kRepeatSyncStart, header.data(), header.size());
    append_pulses(out, kShortPulse, kTrailerPulses);
    append_pulses(out, kShortPulse, kDataPilotPulses);
    append_block(out, kFirstSyncStart, body.data(), body.size());
    append_pulses(out, kShortPulse, kRepeatGapPulses);
    append_block(out, kRepeatSyncStart, body.data(), body.size());
    append_pulses(out, kShortPulse, kTrailerPulses);
}

std::vector<uint8_t> burner_block_bytes(const TapeProgram& program, bool variant, uint8_t marker) {
    std::vector<uint8_t> bytes;
    bytes.reserve(4 + program.body.size() + 3);
    push_address(&bytes, program.load_address);
    // The end address is one past the last byte: 4 bytes at $0801 give $0805.
    push_address(&bytes, program.load_address + static_cast<uint32_t>(program.body.size()));
    bytes.insert(bytes.end(), program.body.begin(), program.body.end());
    if (variant) {
        bytes.push_back(marker);
        push_address(&bytes, program.load_address);
    }
    return bytes;
}

std::vector<uint8_t> accolade_file_bytes(const char* name, const TapeProgram& program, size_t damaged_piece) {
    std::vector<uint8_t> bytes(16, 0);
    // A name shorter than 16 bytes leaves $00 padding, because the vector starts zeroed; strnlen
    // stops a longer one at 16.
    memcpy(bytes.data(), name, strnlen(name, 16));
    push_address(&bytes, program.load_address);
    push_address(&bytes, static_cast<uint32_t>(program.body.size()));
    // This header XOR covers the name, start and size, which are the 20 bytes pushed so far.
    uint8_t check = 0;
    for (uint8_t value : bytes) check ^= value;
    bytes.push_back(check);
    const std::vector<uint8_t>& body = program.body;
    // The body goes in pieces of kAccoladePieceBytes, each followed by its own XOR. The last piece
    // may be shorter, and an empty body gets no pieces. The SIZE_MAX default matches no piece
    // number.
    for (size_t at = 0, piece = 0; at < body.size(); at += kAccoladePieceBytes, ++piece) {
        const size_t end = std::min(body.size(), at + kAccoladePieceBytes);
        uint8_t x = 0;
        for (size_t i = at; i < end; ++i) {
            bytes.push_back(body[i]);
            x ^= body[i];
        }
        bytes.push_back(piece == damaged_piece ? static_cast<uint8_t>(x ^ 0x40) : x);
    }
    bytes.push_back(0);
    return bytes;
}

std::vector<uint8_t> xor_block_bytes(const XorBlockLayout& layout, const TapeProgram& program, bool damaged,
                                     uint8_t number) {
    std::vector<uint8_t> bytes(layout.header_bytes, 0);
    // Byte 0 takes the block number only when neither the start address nor the name sits there.
    if (layout.start_at > 0 && layout.name_at != 0) bytes[0] = number;
    // With 4 bytes at $0801 the end is $0805, or $0804 when the layout stores it inclusive.
    const uint32_t end = program.load_address + static_cast<uint32_t>(program.body.size()) -
                         (layout.end_inclusive ? 1u : 0u);
    bytes[layout.start_at] = static_cast<uint8_t>(program.load_address);
    bytes[layout.start_at + 1] = static_cast<uint8_t>(program.load_address >> 8);
    bytes[layout.end_at] = static_cast<uint8_t>(end);
    bytes[layout.end_at + 1] = static_cast<uint8_t>(end >> 8);
    // Copies kTapeNameLength bytes of program.name as they stand, blank padding included.
    if (layout.name_at != kNoName) memcpy(bytes.data() + layout.name_at, program.name, kTapeNameLength);
    uint8_t check = 0;
    for (uint8_t value : program.body) {
        bytes.push_back(value);
        check ^= value;
    }
    // Flips bit 0 of the data's XOR to spoil the check.
    bytes.push_back(damaged ? static_cast<uint8_t>(check ^ 0x01) : check);
    if (layout.ff_trailer) bytes.push_back(0xFF);
    return bytes;
}

// Copies the whole row, sync included, and replaces only the two pulse widths.
TwoWidthFamily with_widths(const TwoWidthFamily& row, uint8_t zero, uint8_t one) {
    TwoWidthFamily widths = row;
    widths.zero_pulse = zero;
    widths.one_pulse = one;
    return widths;
}
