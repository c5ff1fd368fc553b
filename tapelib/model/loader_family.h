// The loader families the scanner tells apart, one value each. A new
// family is a value here, a row in kFamilyRows (catalogue/family_table.h) and the
// file that reads its blocks.
#pragma once

#include <cstdint>

enum class LoaderFamily : uint8_t {
    kRomLoader,
    kVic20RomLoader,  // the C64's encoding at the VIC-20's pulse widths
    kC16RomLoader,
    kTurboTape64,
    kNovaload,
    kNovaloadSpecial,
    kOceanImagineF1,
    kOceanImagineF2,
    kOceanImagineF3,
    kAnirog,
    kTurbo220,
    kLkAvalon,
    kAmericanAction,
    kBleepload,
    kBleeploadSpecial,
    kBleeploadTrigger,
    kMicroload,
    kRainbowArtsF1,
    kRainbowArtsF2,
    kBurner,
    kBurnerMastertronic,
    kAccolade,
    kFreeload,
    kUsGold,
    kAceOfAces,
    kRasterload,
    kVirgin,
    kHiTec,
    kFirebird,
    kVisiload,
    kCyberloadF1,
    kPavloda,
    kJetload,
    kWildload,
    kActionReplay,
    kSuperPavlodaT1,
    kSuperPavlodaT2,
    kOceanNewF1,
    kOceanNewF2,
    kOceanNewF4,
    kHitload,
    kMegaSave,
    kRackIt,
    kEnigma,
    kPowerLoad,
    kCyberloadF2,
    kCyberloadF3,
    kCyberloadF4,
    kUnknownTurbo,  // a pilot-led block no family's detector reads
};
