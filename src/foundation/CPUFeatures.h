// The processor's instruction-set extensions, for the log.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

namespace zk {

// Feature bits of the mask that QueryCPUFeatures and LogCPUFeatures report.
enum CPUFeatureBits : uint64_t {
    kCPUFeatureMMX = 0x1,
    kCPUFeatureSSE = 0x2,
    kCPUFeatureSSE2 = 0x4,
    kCPUFeatureSSE3 = 0x8,
    kCPUFeatureSSSE3 = 0x10,
    kCPUFeatureMOVBE = 0x20,
    kCPUFeatureSSE41 = 0x40,
    kCPUFeatureSSE42 = 0x80,
    kCPUFeatureAVX = 0x100,
    kCPUFeatureAVXEnabledByOS = 0x200,
    kCPUFeatureAES = 0x400,
    kCPUFeatureCLMUL = 0x800,
    kCPUFeatureABR = 0x1000, // never reported: no processor flag is known for it
    kCPUFeatureRDRAND = 0x2000,
    kCPUFeatureF16C = 0x4000,
    kCPUFeatureAVX2 = 0x8000,
    kCPUFeatureADCOX = 0x10000,
    kCPUFeatureRDSEED = 0x20000,
    kCPUFeaturePREFETCHW = 0x40000,
    kCPUFeatureSHA = 0x80000,
};

// Asks the processor (CPUID, and XGETBV for the operating system's AVX
// support). Returns 0 on success and a negative code where the processor
// cannot be asked (not an x86-64 build).
int QueryCPUFeatures(uint64_t& mask);

// The names of the set bits from bit 0 upwards joined by ", "; "None" for 0.
// Bits above 0x80000 are ignored.
std::string FormatCPUFeatures(uint64_t mask);

// Queries the features; with a stream appends "Detected CPU features = " and
// the names, or the failure text; with a mask target stores the mask.
// Returns true when the query succeeded.
bool LogCPUFeatures(uint64_t* mask, std::ostream* text);

} // namespace zk
