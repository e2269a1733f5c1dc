// What distinguishes the producer files built from one source: flavour
// (the maker's producer answers the custom items and implements the TLIZK_*
// functions), the GenTL version it implements, and its identity. Each .cti
// defines its own kVariant (variants/*.cpp); which symbols it exports is set
// by its linker version script.
#pragma once

#include <cstdint>

namespace zksim {

struct Variant {
    const char* id; // TL_INFO_ID
    bool maker;     // the maker's own producer
    uint32_t major; // GenTL version implemented (TL_INFO_GENTL_VER_*)
    uint32_t minor;
    const char* tlType; // TL_INFO_TLTYPE of the system module
    const char* vendor;
    const char* model;
    const char* version;
};

extern const Variant kVariant;

// True when the producer implements GenTL `major.minor` or later.
inline bool AtLeast(uint32_t major, uint32_t minor) {
    return kVariant.major > major || (kVariant.major == major && kVariant.minor >= minor);
}

} // namespace zksim
