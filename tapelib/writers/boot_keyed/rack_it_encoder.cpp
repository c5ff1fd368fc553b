/*
 * Builds Rack-It boot images and blocks. The boot's plain part holds a deciphering loop whose load
 * instruction names the key either directly or through a zero-page place. After
 * kRackItEncipheredAt come the loader's code patterns for `parameters`, XORed with that key. Each
 * block is an optional key byte, a seven-byte header and the keyed data, written as a two-width
 * block followed by a run of 1 pulses.
 */
#include "writers/boot_keyed/rack_it_encoder.h"

#include "writers/two_width/turbo_encoder.h"

// The zero-page forms return the fixed key from kRackItZeroPageKeys, ignoring parameters.key.
uint8_t rack_it_key(const RackItParameters& parameters, RackItKeyForm form) {
    switch (form) {
    case RackItKeyForm::kZeroPage79:
        return kRackItZeroPageKeys[0].key;
    case RackItKeyForm::kZeroPage7C:
        return kRackItZeroPageKeys[1].key;
    case RackItKeyForm::kImmediate:
        break;
    }
    return parameters.key;
}

std::vector<uint8_t> rack_it_boot_data(const RackItParameters& parameters, RackItKeyForm form, bool enciphered) {
    // NOPs around the loader's code.
    std::vector<uint8_t> data(kRackItEncipheredAt + 0x80, 0xEA);
    const uint8_t key = rack_it_key(parameters, form);
    const uint8_t load = form == RackItKeyForm::kImmediate ? kRackItLoadImmediate : kRackItLoadZeroPage;
    const uint8_t operand = form == RackItKeyForm::kImmediate  ? key
                            : form == RackItKeyForm::kZeroPage79 ? kRackItZeroPageKeys[0].place
                                                                 : kRackItZeroPageKeys[1].place;
    constexpr size_t kLoopAt = 0x10;
    put_code(&data, kRackItKeyLoop, kLoopAt);
    data[kLoopAt] = load;
    data[kLoopAt + 1] = operand;
    // Only the low byte of the enciphered part's address is patched; for $04BD that is $BD.
    data[kLoopAt + 3] = static_cast<uint8_t>(kRackItEncipheredAt + kRackItBootAddress);

    // The loader's code as it runs, then enciphered.
    std::vector<uint8_t> code(data.size() - kRackItEncipheredAt, 0xEA);
    put_code(&code, kRackItOrderCode, 0x00);
    code[kRackItOrderAt] = parameters.msb_first ? kRackItRol : 0x66;  // ROL or ROR
    put_code(&code, kRackItPilotSyncCode, 0x20);
    code[0x20 + kRackItPilotAt] = parameters.pilot_byte;
    code[0x20 + 3] = 0x04;  // branch offsets
    code[0x20 + kRackItSyncAt] = parameters.sync_byte;
    // $F6 is a branch of -10.
    code[0x20 + 7] = 0xF6;
    if (parameters.check_start == 0) put_code(&code, kRackItZeroCheckCode, 0x40);
    if (parameters.seven_byte_header) put_code(&code, kRackItSevenByteCode, 0x50);
    for (size_t i = 0; i < code.size(); ++i) {
        data[kRackItEncipheredAt + i] = enciphered ? static_cast<uint8_t>(code[i] ^ key) : code[i];
    }
    return data;
}

std::vector<uint8_t> rack_it_block_bytes(const RackItParameters& parameters, const RackItBlock& block,
                                         bool damaged) {
    // Computed in 32 bits and then truncated, so start $F000 with $1000 bytes gives an end of
    // $0000, i.e. $10000.
    const uint32_t end = block.start + static_cast<uint32_t>(block.data.size());
    // The 7-byte kind has no key byte, so its data goes out plain.
    const uint8_t key = parameters.seven_byte_header ? 0 : block.data_key;
    uint8_t check = parameters.check_start;
    // The check starts from check_start and covers the plain data, before the key is applied;
    // `damaged` flips bit 4.
    for (uint8_t b : block.data) check ^= b;
    if (damaged) check ^= 0x10;
    std::vector<uint8_t> bytes;
    bytes.reserve(kRackItHeaderBytes + block.data.size());
    if (!parameters.seven_byte_header) bytes.push_back(key);
    // The end and start are written high byte first.
    const uint8_t header[] = {block.bank,
                              check,
                              static_cast<uint8_t>(end >> 8),
                              static_cast<uint8_t>(end),
                              static_cast<uint8_t>(block.start >> 8),
                              static_cast<uint8_t>(block.start),
                              block.number};
    for (uint8_t b : header) bytes.push_back(b);
    for (uint8_t b : block.data) bytes.push_back(static_cast<uint8_t>(b ^ key));
    return bytes;
}

void append_rack_it_block(std::vector<uint8_t>* out, const RackItParameters& parameters, const RackItBlock& block,
                          size_t pilot_bytes) {
    const TwoWidthFamily row = rack_it_row(parameters);
    const std::vector<uint8_t> bytes = rack_it_block_bytes(parameters, block);
    append_two_width_block(out, row, pilot_bytes, bytes.data(), bytes.size());
    // The trailer uses the row's one pulse.
    append_pulses(out, row.one_pulse, kRackItTrailerPulses);
}
