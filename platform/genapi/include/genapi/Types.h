// Enumerations and containers of the GenApi interfaces.
//
// The numeric values are those of the GenICam standard: callers store and
// compare them (access modes NI 0 ... RW 4, interface types, representations).
#pragma once

#include <cstdint>
#include <vector>

#include "genapi/GCTypes.h"

namespace GenApi_3_1 {

struct INode;
struct IValue;

enum EAccessMode {
    NI = 0,
    NA = 1,
    WO = 2,
    RO = 3,
    RW = 4,
    _UndefinedAccesMode = 5,
    _CycleDetectAccesMode = 6
};

enum EVisibility { Beginner = 0, Expert = 1, Guru = 2, Invisible = 3, _UndefinedVisibility = 99 };

enum ECachingMode { NoCache = 0, WriteThrough = 1, WriteAround = 2, _UndefinedCachingMode = 3 };

enum ERepresentation {
    Linear = 0,
    Logarithmic = 1,
    Boolean = 2,
    PureNumber = 3,
    HexNumber = 4,
    IPV4Address = 5,
    MACAddress = 6,
    _UndefinedRepresentation = 7
};

enum EEndianess { BigEndian = 0, LittleEndian = 1, _UndefinedEndian = 2 };

enum ENameSpace { Custom = 0, Standard = 1, _UndefinedNameSpace = 2 };

enum EStandardNameSpace { None = 0, IIDC = 1, GEV = 2, CL = 3, USB = 4, _UndefinedStandardNameSpace = 5 };

enum ESlope { Increasing = 0, Decreasing = 1, Varying = 2, Automatic = 3, _UndefinedESlope = 4 };

enum EDisplayNotation { fnAutomatic = 0, fnFixed = 1, fnScientific = 2, _UndefinedEDisplayNotation = 3 };

enum ESign { Signed = 0, Unsigned = 1, _UndefinedSign = 2 };

enum EInterfaceType {
    intfIValue = 0,
    intfIBase = 1,
    intfIInteger = 2,
    intfIBoolean = 3,
    intfICommand = 4,
    intfIFloat = 5,
    intfIString = 6,
    intfIRegister = 7,
    intfICategory = 8,
    intfIEnumeration = 9,
    intfIEnumEntry = 10,
    intfIPort = 11
};

// The names of access modes ("RW", "undefined" for any other value) and
// interface types ("IInteger", "?" for any other value).
struct EAccessModeClass {
    static const char* ToString(EAccessMode mode);
};
struct EInterfaceTypeClass {
    static const char* ToString(EInterfaceType type);
};

enum EIncMode { noIncrement = 0, fixedIncrement = 1, listIncrement = 2 };

// cbPostInsideLock: the callback runs while the node map's lock is held.
// cbPostOutsideLock: it runs after the outermost holder released the lock, so
// it may call into the node map from any thread.
enum ECallbackType { cbPostInsideLock = 1, cbPostOutsideLock = 2 };

using CallbackHandleType = intptr_t;

struct Version_t {
    uint16_t Major;
    uint16_t Minor;
    uint16_t SubMinor;
};

using NodeList_t = std::vector<INode*>;
using node_vector = NodeList_t;
using FeatureList_t = std::vector<IValue*>;
using value_vector = FeatureList_t;
using StringList_t = gcstring_vector;
using int64_autovector_t = std::vector<int64_t>;
using double_autovector_t = std::vector<double>;

inline bool IsReadable(EAccessMode m) {
    return m == RO || m == RW;
}
inline bool IsWritable(EAccessMode m) {
    return m == WO || m == RW;
}
inline bool IsImplemented(EAccessMode m) {
    return m != NI;
}
inline bool IsAvailable(EAccessMode m) {
    return m != NA && m != NI;
}

// The more restrictive of two access modes: NI beats NA; RO with WO gives NA.
inline EAccessMode Combine(EAccessMode a, EAccessMode b) {
    if (a == NI || b == NI)
        return NI;
    if (a == NA || b == NA)
        return NA;
    if ((a == RO && b == WO) || (a == WO && b == RO))
        return NA;
    if (a == WO || b == WO)
        return WO;
    if (a == RO || b == RO)
        return RO;
    return RW;
}

inline bool IsVisible(EVisibility visibility, EVisibility maxVisibility) {
    return visibility <= maxVisibility;
}

inline EVisibility Combine(EVisibility a, EVisibility b) {
    return a > b ? a : b;
}

inline ECachingMode Combine(ECachingMode a, ECachingMode b) {
    if (a == NoCache || b == NoCache)
        return NoCache;
    if (a == WriteAround || b == WriteAround)
        return WriteAround;
    return WriteThrough;
}

} // namespace GenApi_3_1
