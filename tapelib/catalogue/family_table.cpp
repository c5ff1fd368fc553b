/*
 * Lists each loader family with the name shown for it and the factory that makes its detector. A
 * row whose factory is null gets no detector of its own, so its blocks appear only when another
 * row's detector reads them and names them with this family. The catalogue builds the ROM loader's
 * detector first, picked out by family, and then the others in row order, and each batch of pulses
 * reaches them in that order, so moving a row changes when its detector sees each batch.
 * loader_family_name maps a family value back to its name by scanning the rows.
 */
#include "catalogue/family_table.h"

#include "families/two_width/plug_ins.h"
#include "families/own_reader/bleepload.h"
#include "families/boot_keyed/burner.h"
#include "families/rom/c16_rom_detector.h"
#include "families/boot_keyed/cyberload.h"
#include "families/own_reader/jetload.h"
#include "families/bit_pilot/novaload.h"
#include "families/bit_pilot/ocean_imagine.h"
#include "families/own_reader/pavloda.h"
#include "families/own_reader/super_pavloda.h"
#include "families/rom/rom_scanner.h"
#include "families/boot_keyed/visiload.h"
#include "families/two_width/freeload_and_clones.h"
#include "families/two_width/ocean_new.h"
#include "families/boot_keyed/rack_it.h"
#include "families/boot_keyed/enigma.h"

// To add a family, add a row here. Give it a factory only if no existing detector already reads
// its pulses, because every non-null factory is constructed and fed every pulse.
const FamilyRow kFamilyRows[] = {
    {LoaderFamily::kRomLoader, "ROM loader", make_rom_detector},
    // Read by the C64's detector; its blocks are named so once the tape is
    // known to be a VIC-20's (tape_machine.h).
    {LoaderFamily::kVic20RomLoader, "VIC-20 ROM loader", nullptr},
    {LoaderFamily::kC16RomLoader, "C16 ROM loader", make_c16_rom_detector},
    {LoaderFamily::kTurboTape64, "Turbo Tape 64", make_turbo_tape64_detector},
    {LoaderFamily::kNovaload, "Novaload", make_novaload_detector},
    {LoaderFamily::kNovaloadSpecial, "Novaload Special", nullptr},
    {LoaderFamily::kOceanImagineF1, "Ocean/Imagine F1", make_ocean_imagine_detector},
    {LoaderFamily::kOceanImagineF2, "Ocean/Imagine F2", nullptr},
    {LoaderFamily::kOceanImagineF3, "Ocean/Imagine F3", nullptr},
    // Read by Turbo Tape 64's detector: same pulses, pilot and sync.
    {LoaderFamily::kAnirog, "Anirog", nullptr},
    {LoaderFamily::kTurbo220, "Turbo 220", nullptr},
    {LoaderFamily::kLkAvalon, "LK Avalon", nullptr},
    {LoaderFamily::kAmericanAction, "American Action", nullptr},
    {LoaderFamily::kBleepload, "Bleepload", make_bleepload_detector},
    {LoaderFamily::kBleeploadSpecial, "Bleepload Special", nullptr},
    {LoaderFamily::kBleeploadTrigger, "Bleepload Trigger", nullptr},
    {LoaderFamily::kMicroload, "Microload", make_microload_detector},
    {LoaderFamily::kRainbowArtsF1, "Rainbow Arts F1", nullptr},  // read by Microload's detector
    {LoaderFamily::kRainbowArtsF2, "Rainbow Arts F2", make_rainbow_arts_f2_detector},
    {LoaderFamily::kBurner, "Burner", make_burner_detector},
    {LoaderFamily::kBurnerMastertronic, "Burner (Mastertronic)", nullptr},
    {LoaderFamily::kAccolade, "Accolade", make_accolade_detector},
    {LoaderFamily::kFreeload, "Freeload", make_freeload_detector},
    {LoaderFamily::kUsGold, "US Gold", make_us_gold_detector},
    {LoaderFamily::kAceOfAces, "Ace of Aces", make_ace_of_aces_detector},
    {LoaderFamily::kRasterload, "Rasterload", nullptr},
    {LoaderFamily::kVirgin, "Virgin", make_virgin_detector},
    {LoaderFamily::kHiTec, "Hi-Tec", nullptr},
    {LoaderFamily::kFirebird, "Firebird", make_firebird_detector},
    {LoaderFamily::kVisiload, "Visiload", make_visiload_detector},
    {LoaderFamily::kCyberloadF1, "Cyberload F1", make_cyberload_detector},
    {LoaderFamily::kPavloda, "Pavloda", make_pavloda_detector},
    {LoaderFamily::kJetload, "Jetload", make_jetload_detector},
    {LoaderFamily::kWildload, "Wildload", make_wildload_detector},
    {LoaderFamily::kActionReplay, "Action Replay", make_action_replay_detector},
    {LoaderFamily::kSuperPavlodaT1, "Super Pavloda T1", make_super_pavloda_detector},
    {LoaderFamily::kSuperPavlodaT2, "Super Pavloda T2", nullptr},  // read by T1's detector: the leader's speed tells
    // F1 at Freeload's speed, F2 and F4 are read by Freeload's detector;
    // this one reads F1's slower speed and Hitload.
    {LoaderFamily::kOceanNewF1, "Ocean New F1", make_ocean_new_slow_detector},
    {LoaderFamily::kOceanNewF2, "Ocean New F2", nullptr},
    {LoaderFamily::kOceanNewF4, "Ocean New F4", nullptr},
    {LoaderFamily::kHitload, "Hitload", nullptr},
    {LoaderFamily::kMegaSave, "Mega-Save", make_mega_save_detector},
    {LoaderFamily::kRackIt, "Rack-It", make_rack_it_detector},
    {LoaderFamily::kEnigma, "Enigma", make_enigma_detector},
    {LoaderFamily::kPowerLoad, "Power Load", nullptr},  // read by Turbo Tape 64's detector, named by its boot
    // Read by Cyberload F1's detector, stage after stage.
    {LoaderFamily::kCyberloadF2, "Cyberload F2", nullptr},
    {LoaderFamily::kCyberloadF3, "Cyberload F3", nullptr},
    {LoaderFamily::kCyberloadF4, "Cyberload F4", nullptr},
    {LoaderFamily::kUnknownTurbo, "unknown turbo", nullptr},
};
// Derived from the array itself, so it follows rows as they are added or removed. The header
// declares it extern, so this definition is the only one.
const size_t kFamilyRowCount = sizeof kFamilyRows / sizeof kFamilyRows[0];

// This is a linear scan in which the first matching row wins, so a second row for the same family
// would never be found.
const char* loader_family_name(LoaderFamily family) {
    for (const FamilyRow& row : kFamilyRows) {
        if (row.family == family) return row.name;
    }
    // A family that has no row gets the same name as the kUnknownTurbo row.
    return "unknown turbo";
}
