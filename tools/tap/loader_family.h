// The loader families the scanner tells apart, one value each. A new
// family is a value here, a row in kFamilyRows (family_table.cpp) and the
// file that reads its blocks.
#pragma once

#include <cstdint>

enum class LoaderFamily : uint8_t {
    kRomLoader,
    kTurboTape64,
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
    kUnknownTurbo,  // a pilot-led block no family's detector reads
};
