#include "decoding/two_width/rows.h"

// Every two-width family's row, one to a family: its name, then its pulses
// (widths in TAP units of 8 cycles), bit order, pilot, sync, and the
// pulses a block may hold (one outside [min, max] ends it: silence or a
// glitch). Where two families share a decoder its widths lie between
// theirs and its threshold splits both; the threshold then follows the
// pulses the pilot shows. Each range leaves room for stray ±15% and slow
// drift.
namespace {

constexpr BitOrder kMsb = BitOrder::kMsbFirst;
constexpr BitOrder kLsb = BitOrder::kLsbFirst;
constexpr PilotRun kMegaSavePilot = byte_pilot(kMegaSavePilotByte, 50);
constexpr SyncBytes kMegaSaveSync = sync_rising(kMegaSavePilotByte + 1, kMegaSaveRowSyncBytes);

}  // namespace

//  0, 1, threshold       order pilot                   sync                  [min, max]
const TwoWidthFamily kTurboTape64 = two_width_row(LoaderFamily::kTurboTape64, "Turbo Tape 64",
    {0x1A, 0x28, 0x21},   kMsb, byte_pilot(0x02, 32),   sync_down_from(0x09), {0x0C, 0x3C});
const TwoWidthFamily kNovaload = two_width_row(LoaderFamily::kNovaload, "Novaload",
    {0x24, 0x56, 0x3E},   kLsb, zero_bit_pilot(1800),   {0xAA},               {0x12, 0x80});
const TwoWidthFamily kOceanImagine = two_width_row(LoaderFamily::kOceanImagineF1, "Ocean/Imagine",
    {0x24, 0x56, 0x3C},   kLsb, zero_bit_pilot(3000),   {},                   {0x12, 0x80});

const TwoWidthFamily kFreeload = two_width_row(LoaderFamily::kFreeload, "Freeload",
    {0x24, 0x42, 0x2D},   kMsb, byte_pilot(0x40, 45),   {0x5A},               {0x10, 0x60});
const TwoWidthFamily kUsGold = two_width_row(LoaderFamily::kUsGold, "US Gold",
    {0x24, 0x42, 0x2D},   kMsb, byte_pilot(0x20, 32),   {0xFF},               {0x10, 0x60});
// Ace of Aces $22/$47, Rasterload $26/$58.
const TwoWidthFamily kAceOfAcesRasterload = two_width_row(LoaderFamily::kAceOfAces, "Ace of Aces",
    {0x24, 0x50, 0x38},   kMsb, byte_pilot(0x80, 20),   {0xFF},               {0x10, 0x70});
// Virgin $21/$3B, Hi-Tec $25/$45.
const TwoWidthFamily kVirginHiTec = two_width_row(LoaderFamily::kVirgin, "Virgin",
    {0x23, 0x40, 0x2E},   kMsb, byte_pilot(0xAA, 30),   {0xA0},               {0x10, 0x60});
// T1 $44/$7E, T2 $45/$65: one threshold reads both.
const TwoWidthFamily kFirebird = two_width_row(LoaderFamily::kFirebird, "Firebird",
    {0x44, 0x70, 0x56},   kLsb, byte_pilot(0x02, 30),   {0x52, 0x42},         {0x20, 0xA8});
// Ocean New F1 $35/$65 and Hitload $34/$66: one threshold between both.
const TwoWidthFamily kOceanNewSlow = two_width_row(LoaderFamily::kOceanNewF1, "Ocean New F1 (slow)",
    {0x35, 0x65, 0x4D},   kMsb, byte_pilot(0x40, 45),   {0x5A},               {0x1A, 0x90});

// Rainbow Arts F1 is read with Microload's row, its pulses being within a
// few units of it.
const TwoWidthFamily kMicroloadRow = two_width_row(LoaderFamily::kMicroload, "Microload",
    {0x1C, 0x36, 0x2A},   kLsb, byte_pilot(0xA0, 32),   sync_down_from(0x0A), {0x0C, 0x50});
const TwoWidthFamily kRainbowArtsF1Row = two_width_row(LoaderFamily::kRainbowArtsF1, "Rainbow Arts F1",
    {0x19, 0x36, 0x2A},   kLsb, byte_pilot(0xA0, 32),   sync_down_from(0x0A), {0x0C, 0x50});
const TwoWidthFamily kRainbowArtsF2Row = two_width_row(LoaderFamily::kRainbowArtsF2, "Rainbow Arts F2",
    {0x19, 0x36, 0x2A},   kLsb, byte_pilot(0xA0, 32),   sync_down_from(0x0B), {0x0C, 0x50});
const TwoWidthFamily kWildloadRow = two_width_row(LoaderFamily::kWildload, "Wildload",
    {0x30, 0x47, 0x3C},   kLsb, byte_pilot(0xA0, 50),   sync_down_from(0x0A), {0x18, 0x68});
// The range holds Action Replay's faster data too.
const TwoWidthFamily kActionReplayRow = two_width_row(LoaderFamily::kActionReplay, "Action Replay",
    {0x23, 0x53, 0x3A},   kLsb, one_bit_pilot(1500),    {0x52, 0x42},         {0x0C, 0x70});
// The pilot is 8 bytes, of which the loader needs 4.
const TwoWidthFamily kAccolade = two_width_row(LoaderFamily::kAccolade, "Accolade",
    {0x29, 0x4A, 0x3D},   kMsb, byte_pilot(0x0F, 4),    {0xAA},               {0x14, 0x70});

// Mega-Save's four speeds: the sync holds the first bytes of the rising
// run after the pilot; each range reaches halfway to its neighbours'
// widths and no further than jitter needs.
const TwoWidthFamily kMegaSaveRows[kMegaSaveSpeeds] = {
    two_width_row(LoaderFamily::kMegaSave, "Mega-Save T1",
        {0x1A, 0x28, 0x20},   kMsb, kMegaSavePilot,         kMegaSaveSync,        {0x0C, 0x3C}),
    two_width_row(LoaderFamily::kMegaSave, "Mega-Save T2",
        {0x26, 0x36, 0x2D},   kMsb, kMegaSavePilot,         kMegaSaveSync,        {0x12, 0x50}),
    two_width_row(LoaderFamily::kMegaSave, "Mega-Save T3",
        {0x36, 0x47, 0x3E},   kMsb, kMegaSavePilot,         kMegaSaveSync,        {0x1A, 0x68}),
    two_width_row(LoaderFamily::kMegaSave, "Mega-Save T4",
        {0x56, 0xA9, 0x6B},   kMsb, kMegaSavePilot,         kMegaSaveSync,        {0x28, 0xF0}),
};
