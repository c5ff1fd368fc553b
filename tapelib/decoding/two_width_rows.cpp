/*
 * Defines three TwoWidthFamily rows as designated-initializer aggregates, so the fields must stay
 * in their declared order, which is why pilot_kind and min_pilot_bits come last. Any field left
 * out keeps its default, so Turbo Tape 64 keeps a byte pilot.
 */
#include "decoding/two_width_rows.h"

// Stray ±15% and slow drift stay well inside [min_pulse, max_pulse].
const TwoWidthFamily kTurboTape64 = {
    .family = LoaderFamily::kTurboTape64,
    .name = "Turbo Tape 64",
    .zero_pulse = 0x1A,
    .one_pulse = 0x28,
    .threshold = 0x21,
    .msb_first = true,
    .pilot_byte = 0x02,
    .min_pilot_bytes = 32,
    .sync = {0x09, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01},
    .sync_length = 9,
    .min_pulse = 0x0C,
    .max_pulse = 0x3C,
};

// A pilot of at least 1800 zero bits, then one 1 bit, then the one-byte sync $AA.
const TwoWidthFamily kNovaload = {
    .family = LoaderFamily::kNovaload,
    .name = "Novaload",
    .zero_pulse = 0x24,
    .one_pulse = 0x56,
    .threshold = 0x3E,
    .msb_first = false,
    .pilot_byte = 0,
    .min_pilot_bytes = 0,
    .sync = {0xAA},
    .sync_length = 1,
    .min_pulse = 0x12,
    .max_pulse = 0x80,
    .pilot_kind = PilotKind::kZeroBits,
    .min_pilot_bits = 1800,
};

// With sync_length 0, the block's bytes begin right after the 1 bit that ends the pilot.
const TwoWidthFamily kOceanImagine = {
    .family = LoaderFamily::kOceanImagineF1,
    .name = "Ocean/Imagine",
    .zero_pulse = 0x24,
    .one_pulse = 0x56,
    .threshold = 0x3C,
    .msb_first = false,
    .pilot_byte = 0,
    .min_pilot_bytes = 0,
    .sync = {},
    .sync_length = 0,
    .min_pulse = 0x12,
    .max_pulse = 0x80,
    .pilot_kind = PilotKind::kZeroBits,
    .min_pilot_bits = 3000,
};
