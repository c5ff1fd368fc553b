/*
 * Builds Cyberload tapes as pulse lengths and byte images. The boot header's spare bytes carry the
 * threshold, pilot and sync, and are then XOR-enciphered in a chain. The loader stages are
 * NOP-filled code with timer and compare instructions patched in. The append_* functions push one
 * pulse per bit onto `out`, bit 7 first, taking pulse lengths from `timing`, and return the
 * indices of each file's pilot, data and end. The F1 chain, F2 files, F3 sub-blocks and F4 files
 * all share the pilot-and-sync framing, and each one starts wherever `out` currently ends, so
 * callers must write files in tape order.
 */
#include "writers/boot_keyed/cyberload_encoder.h"

#include <algorithm>
#include <iterator>

#include "families/boot_keyed/cyberload_loaders.h"
#include "model/petscii.h"

std::vector<uint8_t> cyberload_boot_header(const TapeProgram& boot, uint16_t threshold_cycles, uint8_t pilot,
                                           uint8_t sync) {
    // The four parameter bytes go into the plain copy first, so they are enciphered along with the
    // rest of the spare area.
    std::vector<uint8_t> plain = header_block(boot);
    plain[kCyberloadThresholdHigh] = static_cast<uint8_t>(threshold_cycles >> 8);
    plain[kCyberloadThresholdLow] = static_cast<uint8_t>(threshold_cycles);
    plain[kCyberloadPilotAt] = pilot;
    plain[kCyberloadSyncAt] = sync;
    // Enciphering reads `plain` but writes `header`, so each byte is XORed with the next plain
    // byte, not an enciphered one, and the last byte is XORed with kCyberloadKey; a reader undoes
    // it from the end backward, getting plain[last] = header[last] ^ key, then plain[i] =
    // header[i] ^ plain[i + 1].
    std::vector<uint8_t> header = plain;
    for (size_t i = kCyberloadCipherFrom; i < plain.size(); ++i) {
        const uint8_t above = i + 1 < plain.size() ? plain[i + 1] : kCyberloadKey;
        header[i] = static_cast<uint8_t>(plain[i] ^ above);
    }
    return header;
}

std::vector<uint8_t> cyberload_boot_body(size_t size) {
    // The body is spaces with the signature at index 16, so `size` must be at least 16 plus the
    // signature's length.
    std::vector<uint8_t> body(size, 0x20);
    std::copy(std::begin(kCyberloadSignature), std::end(kCyberloadSignature), body.begin() + 16);
    return body;
}

namespace {

void append_bit(std::vector<uint8_t>* out, const BitTiming& timing, uint32_t bit) {
    // Any nonzero `bit` counts as 1.
    out->push_back(bit != 0 ? timing.one_pulse : timing.zero_pulse);
}

void append_byte(std::vector<uint8_t>* out, const BitTiming& timing, uint8_t value) {
    for (int i = 7; i >= 0; --i) append_bit(out, timing, value >> i & 1u);
}

// Sets `offset` to the first pilot pulse and `data_offset` to the first pulse after the sync;
// end_offset is left for the caller to fill.
CyberloadPlaces append_pilot_and_sync(std::vector<uint8_t>* out, const BitTiming& timing, uint8_t pilot, uint8_t sync,
                                      size_t pilot_bytes) {
    CyberloadPlaces place;
    place.offset = out->size();
    for (size_t i = 0; i < pilot_bytes; ++i) append_byte(out, timing, pilot);
    append_byte(out, timing, sync);
    place.data_offset = out->size();
    return place;
}

}  // namespace

std::vector<CyberloadPlaces> append_cyberload_chain(std::vector<uint8_t>* out, const BitTiming& timing,
                                                    uint8_t pilot, uint8_t sync,
                                                    const std::vector<CyberloadFile>& files, size_t pilot_bytes) {
    std::vector<CyberloadPlaces> places;
    // Only the first file gets a pilot and sync.
    CyberloadPlaces place = append_pilot_and_sync(out, timing, pilot, sync, pilot_bytes);
    for (size_t f = 0; f < files.size(); ++f) {
        // Later files begin right after the previous file's last pulse, so their offset and
        // data_offset are the same.
        if (f > 0) place.offset = place.data_offset = out->size();
        append_byte(out, timing, files[f].offset);
        for (uint8_t b : files[f].data) {
            append_byte(out, timing, b);
            // The 1 bit after every data byte is what tells data apart from the ending zero byte,
            // which is followed by a 0 bit instead.
            append_bit(out, timing, 1);
        }
        // A byte that is no data ends the file; then whether another follows.
        append_byte(out, timing, 0);
        append_bit(out, timing, 0);
        const bool last = f + 1 == files.size();
        // 1 means another file follows; 0 ends the chain.
        append_bit(out, timing, last ? 0 : 1);
        // Example: a file with 2 data bytes takes 8 + 2*9 + 8 + 1 + 1 = 36 pulses, or 44 as the
        // last file because of this byte.
        if (last) append_byte(out, timing, 0);
        place.end_offset = out->size();
        // `place` is reused across files, so each entry is a copy taken at this point.
        places.push_back(place);
    }
    return places;
}

// --- The later stages ---

namespace {

// Loader 2's layout (index = address - 2): its loop, the area it
// deciphers, and in that area the code the reader looks for.
constexpr size_t kLoopAt = 16;
constexpr uint16_t kAreaAddress = 0x27;  // the area's first byte is the one after it
constexpr size_t kTimerAt = 44;
constexpr size_t kComparesAt = 60;
// Each byte x of the area (from 1) is XOR this by x AND 15: (x AND 15)
// and the keys 0 to x AND 15, XORed.
constexpr uint8_t kAreaMask[16] = {0xA6, 0xA5, 0xCD, 0x42, 0x84, 0x7B, 0xC4, 0x48,
                                   0xCC, 0x84, 0xF8, 0x74, 0x13, 0xC3, 0x4D, 0xAD};
constexpr char kWarning[] = "HACKERS, DON'T WASTE YOUR TIME ON THIS ONE.";

// Writes LDA #lo / STA $DC04 / LDA #hi / STA $DC05, which loads timer_cycles into CIA 1 timer A,
// and CMP #pilot / BEQ +3 / CMP #sync / BNE; the BNE's offset byte is not written here. `code`
// must reach compares_at + 7 bytes, because std::copy does no bounds check.
void put_loader_code(std::vector<uint8_t>* code, const CyberloadLoaderCode& loader, size_t timer_at,
                     size_t compares_at) {
    const uint8_t timer[] = {0xA9, static_cast<uint8_t>(loader.timer_cycles), 0x8D, 0x04, 0xDC,
                             0xA9, static_cast<uint8_t>(loader.timer_cycles >> 8), 0x8D, 0x05, 0xDC};
    const uint8_t compares[] = {0xC9, loader.pilot, 0xF0, 0x03, 0xC9, loader.sync, 0xD0};
    std::copy(std::begin(timer), std::end(timer), code->begin() + static_cast<std::ptrdiff_t>(timer_at));
    std::copy(std::begin(compares), std::end(compares), code->begin() + static_cast<std::ptrdiff_t>(compares_at));
}

void append_bytes(std::vector<uint8_t>* out, const BitTiming& timing, const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes) append_byte(out, timing, b);
}

}  // namespace

std::vector<uint8_t> cyberload_loader2(const CyberloadLoaderCode& code, uint8_t key1, uint8_t key2, size_t size,
                                       uint8_t area_bytes) {
    std::vector<uint8_t> c(size, 0xEA);
    // LDX #count; loop: TXA; AND #$0F; TAY; EOR area,X; keys: EOR $0314,Y;
    // DEY; BPL keys; STA area,X; DEX; BNE loop.
    const uint8_t lo = static_cast<uint8_t>(kAreaAddress);
    const uint8_t hi = static_cast<uint8_t>(kAreaAddress >> 8);
    // The BPL offset $FA (-6) goes back from index 15 to the EOR $0314,Y at index 9, and the BNE
    // offset $ED (-19) goes back from 21 to the TXA at 2; X counts from area_bytes down to 1.
    const uint8_t loop[] = {0xA2, area_bytes, 0x8A, 0x29, 0x0F, 0xA8, 0x5D, lo,   hi,   0x59, 0x14,
                            0x03, 0x88,       0x10, 0xFA, 0x9D, lo,   hi,   0xCA, 0xD0, 0xED};
    std::copy(std::begin(loop), std::end(loop), c.begin() + kLoopAt);
    put_loader_code(&c, code, kTimerAt, kComparesAt);
    // The keys are placed before the area is enciphered, so the loop must decipher them like the
    // code around them.
    c[kTimerAt + kCyberloadKey1After] = key1;
    c[kTimerAt + kCyberloadKey2After] = key2;
    // Applies kAreaMask in advance, so that after the run-time loop the area reads as the code
    // written above; x wraps through the table by x & 15, e.g. x = 17 uses entry 1 like x = 1.
    // Indices at or past `size` are skipped, so a count larger than the file enciphers only what
    // exists.
    for (size_t x = 1; x <= area_bytes; ++x) {
        const size_t i = kAreaAddress + x - kCyberloadLoader2Address;
        if (i < c.size()) c[i] ^= kAreaMask[x & 0x0F];
    }
    return c;
}

// No loop and no masking: an LDY opcode and key1 are placed at fixed distances after the compares.
std::vector<uint8_t> cyberload_loader2_single_key(const CyberloadLoaderCode& code, uint8_t key1, size_t size) {
    std::vector<uint8_t> c(size, 0xEA);
    put_loader_code(&c, code, kTimerAt, kComparesAt);
    c[kComparesAt + kCyberloadLdyAfter] = kCyberloadLdy;
    c[kComparesAt + kCyberloadSingleKeyAfter] = key1;
    return c;
}

std::vector<uint8_t> cyberload_stage_loader(const CyberloadLoaderCode& code, size_t size) {
    std::vector<uint8_t> c(size, 0xEA);
    // The text goes in without its terminating NUL (43 bytes), leaving the timer at 64 and the
    // compares at 96 clear of it.
    std::copy(std::begin(kWarning), std::end(kWarning) - 1, c.begin());
    put_loader_code(&c, code, 64, 96);
    return c;
}

CyberloadPlaces append_cyberload_f2_file(std::vector<uint8_t>* out, const BitTiming& timing, uint8_t pilot,
                                         uint8_t sync, uint8_t key1, uint8_t key2, uint16_t start,
                                         const std::vector<uint8_t>& data, bool closing, size_t pilot_bytes) {
    CyberloadPlaces place = append_pilot_and_sync(out, timing, pilot, sync, pilot_bytes);
    const size_t size = data.size();
    // Start and size go low byte first and are truncated to 16 bits. Example: start $0801, size
    // 300 and key1 $FF give $FE, $F7, $D3, $FE.
    const uint8_t header[] = {static_cast<uint8_t>(start), static_cast<uint8_t>(start >> 8),
                              static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8)};
    for (uint8_t b : header) append_byte(out, timing, static_cast<uint8_t>(b ^ key1));
    for (uint8_t b : data) append_byte(out, timing, static_cast<uint8_t>(b ^ key2));
    // The closing byte is not XORed with any key.
    if (closing) append_byte(out, timing, 0);
    place.end_offset = out->size();
    return place;
}

CyberloadPlaces append_cyberload_f3_sub_block(std::vector<uint8_t>* out, const BitTiming& timing, uint8_t pilot,
                                              uint8_t sync, uint16_t start, const std::vector<uint8_t>& data,
                                              uint8_t xor_result) {
    CyberloadPlaces place = append_pilot_and_sync(out, timing, pilot, sync, kCyberloadF3PilotBytes);
    // Only the size's low byte is stored, so 256 bytes is written as 0.
    std::vector<uint8_t> header = {static_cast<uint8_t>(start), static_cast<uint8_t>(start >> 8),
                                   static_cast<uint8_t>(data.size()), 0, 0x01, 0x00, 0x00, 0x00};
    // The check is computed while its own slot holds 0, so all header and data bytes XOR to
    // `xor_result`. Example: start $C000, data {$AA}, result 0: $C0 ^ $01 ^ $01 ^ $AA = $6A goes
    // into header[3].
    uint8_t x = xor_result;
    for (uint8_t b : header) x ^= b;
    for (uint8_t b : data) x ^= b;
    header[3] = x;
    append_bytes(out, timing, header);
    append_bytes(out, timing, data);
    place.end_offset = out->size();
    return place;
}

CyberloadPlaces append_cyberload_f4_file(std::vector<uint8_t>* out, const BitTiming& timing, uint8_t pilot,
                                         uint8_t sync, CyberloadF4Header form, const CyberloadF4File& file) {
    CyberloadPlaces place = append_pilot_and_sync(out, timing, pilot, sync, kCyberloadF4PilotBytes);
    std::vector<uint8_t> fields(kTapeNameLength, kTapeNamePad);
    // Names longer than kTapeNameLength are cut off; shorter ones keep the pad byte in the
    // remaining slots.
    for (size_t i = 0; i < file.name.size() && i < kTapeNameLength; ++i) {
        ascii_to_petscii(file.name[i], &fields[i]);
    }
    const size_t size = file.data.size();
    fields.insert(fields.end(), {static_cast<uint8_t>(file.start), static_cast<uint8_t>(file.start >> 8),
                                 static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8)});
    // Both non-plain forms carry the threshold field.
    const bool threshold = form != CyberloadF4Header::kPlain;
    if (threshold) {
        fields.push_back(static_cast<uint8_t>(file.threshold_field));
        fields.push_back(static_cast<uint8_t>(file.threshold_field >> 8));
    }
    // The check covers the name, addresses and threshold only; the flag byte is added in front of
    // the fields afterwards.
    uint8_t check = 0;
    for (uint8_t b : fields) check ^= b;
    std::vector<uint8_t> header;
    if (form == CyberloadF4Header::kFlagged) header.push_back(file.flag);
    for (uint8_t b : fields) header.push_back(b);
    header.push_back(check);
    if (threshold) header.push_back(0);
    append_bytes(out, timing, header);
    // Data goes in pieces of kCyberloadF4PieceBytes, each followed by its own XOR; the last piece
    // may be shorter, and empty data gives no pieces.
    for (size_t from = 0; from < size; from += kCyberloadF4PieceBytes) {
        const size_t to = std::min(size, from + kCyberloadF4PieceBytes);
        uint8_t x = 0;
        for (size_t i = from; i < to; ++i) {
            append_byte(out, timing, file.data[i]);
            x ^= file.data[i];
        }
        append_byte(out, timing, x);
    }
    append_byte(out, timing, 0);
    place.end_offset = out->size();
    return place;
}
