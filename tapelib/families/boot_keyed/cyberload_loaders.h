// Cyberload's later stages (F2, F3, F4) find their parameters in the code
// the stage before loaded: loader 2 (the first F1 file, at $0002) partly
// enciphered with a table of 16 keys; loaders 3 and 4 (the first and second
// F2 file) plain once their data are deciphered. In each, the CIA timer the
// loader sets is its threshold, and its compares name the pilot and sync
// bytes. Loader 2 also names the keys of the F2 files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "families/boot_keyed/cyberload.h"

// Loader 2 loads here: the first F1 file at this address holds it.
inline constexpr uint16_t kCyberloadLoader2Address = 0x0002;

// Loader 2's own deciphering loop: EOR $0314,Y; DEY; BPL back to the EOR;
// then STA area,X. The count (LDX #count) and the area's address (EOR
// area,X) lie before it.
inline constexpr uint8_t kCyberloadDecipherLoop[] = {0x59, 0x14, 0x03, 0x88, 0x10, 0xFA, 0x9D};
inline constexpr size_t kCyberloadCountBefore = 8;
inline constexpr size_t kCyberloadAreaBefore = 2;  // low byte; the high byte follows it
// What $0314-$0323 hold when loader 2 runs (vectors the boot planted):
// byte x of the area is XOR (x AND 15) and the keys 0 to x AND 15.
inline constexpr uint8_t kCyberloadLoaderKeys[16] = {0xA6, 0x02, 0x6B, 0x8E, 0xC1, 0xFE, 0xBC, 0x8D,
                                                     0x8B, 0x49, 0x7F, 0x8D, 0x60, 0xD1, 0x8D, 0xE1};

// LDA #lo; STA $DC04; LDA #hi; STA $DC05: the timer, in cycles.
inline constexpr uint8_t kCyberloadTimerPattern[] = {0xA9, 0x00, 0x8D, 0x04, 0xDC, 0xA9, 0x00, 0x8D, 0x05, 0xDC};
inline constexpr size_t kCyberloadTimerLowAt = 1;
inline constexpr size_t kCyberloadTimerHighAt = 6;
// CMP #pilot; BEQ ..; CMP #sync; BNE.
inline constexpr uint8_t kCyberloadPilotPattern[] = {0xC9, 0x00, 0xF0, 0x00, 0xC9, 0x00, 0xD0};
inline constexpr size_t kCyberloadPilotByteAt = 1;
inline constexpr size_t kCyberloadSyncByteAt = 5;

// The F2 keys in loader 2, counted from the timer pattern's first byte.
inline constexpr size_t kCyberloadKey1After = 39;
inline constexpr size_t kCyberloadKey2After = 51;
inline constexpr uint8_t kCyberloadDefaultKey1 = 0xAE;
inline constexpr uint8_t kCyberloadDefaultKey2 = 0xD2;
// A loader 2 with an LDY here (after the pilot pattern's first byte) where
// the others have an EOR #: one key, here, and F2 data left plain.
inline constexpr size_t kCyberloadLdyAfter = 25;
inline constexpr uint8_t kCyberloadLdy = 0xA0;
inline constexpr size_t kCyberloadSingleKeyAfter = 14;

// Loader 2 (loading at $0002) deciphered in place. Its loop may run past
// the file's end: those bytes read as 0 and are not kept. False where it
// holds no deciphering loop (a loader 2 sent plain).
bool cyberload_decipher_loader2(std::vector<uint8_t>* code);

// What a loader's code names, where its patterns are found.
struct CyberloadLoaderFinds {
    bool has_timer = false;
    uint16_t timer_cycles = 0;
    size_t timer_at = 0;
    bool has_pilot = false;
    uint8_t pilot_byte = 0;
    uint8_t sync_byte = 0;
    size_t pilot_at = 0;
};
CyberloadLoaderFinds find_cyberload_loader(const std::vector<uint8_t>& code);

// The F2 stage: its reading and the keys of its header and data.
struct CyberloadF2Parameters {
    CyberloadParameters reading;
    uint8_t key1 = kCyberloadDefaultKey1;
    uint8_t key2 = kCyberloadDefaultKey2;  // 0: the data are plain
};

// From loader 2 as loaded (enciphered): what it names overrides the F1
// values; what it does not name is kept.
CyberloadF2Parameters cyberload_f2_parameters(std::vector<uint8_t> loader2, const CyberloadParameters& f1);

// From loader 3 or 4 (deciphered F2 data): false unless both patterns are
// found and the timer is of a known speed.
bool cyberload_stage_parameters(const std::vector<uint8_t>& loader, CyberloadParameters* parameters);
