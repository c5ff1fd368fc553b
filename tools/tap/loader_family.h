// The loader families the scanner tells apart, one value each. A new
// family is a value here, a row in kFamilyRows (family_table.cpp) and the
// file that reads its blocks.
#pragma once

#include <cstdint>

enum class LoaderFamily : uint8_t {
    kRomLoader,
    kTurboTape64,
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
    kUnknownTurbo,  // a pilot-led block no family's detector reads
};
