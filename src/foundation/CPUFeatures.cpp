/*
 * Gathers processor features into one bit mask and turns that mask into text. QueryCPUFeatures
 * fills the mask from several CPUID leaves, FormatCPUFeatures walks a name table over it, and
 * LogCPUFeatures runs both and reports to whichever of its two targets is given. On builds for
 * other processors the query fails with an empty mask.
 */
#include "foundation/CPUFeatures.h"

#include <ostream>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace zk {
namespace {

struct FeatureName {
    uint64_t bit;
    const char* name;
};

// The output follows the order of this table, so entries stay sorted by ascending bit.
const FeatureName kFeatureNames[] = {
    {kCPUFeatureMMX, "MMX"},
    {kCPUFeatureSSE, "SSE"},
    {kCPUFeatureSSE2, "SSE2"},
    {kCPUFeatureSSE3, "SSE3"},
    {kCPUFeatureSSSE3, "SSSE3"},
    {kCPUFeatureMOVBE, "MOVBE"},
    {kCPUFeatureSSE41, "SSE41"},
    {kCPUFeatureSSE42, "SSE42"},
    {kCPUFeatureAVX, "AVX"},
    {kCPUFeatureAVXEnabledByOS, "AVX support by OS"},
    {kCPUFeatureAES, "AES"},
    {kCPUFeatureCLMUL, "CLMUL"},
    {kCPUFeatureABR, "ABR"},
    {kCPUFeatureRDRAND, "RDRAND"},
    {kCPUFeatureF16C, "F16C"},
    {kCPUFeatureAVX2, "AVX2"},
    {kCPUFeatureADCOX, "ADCOX"},
    {kCPUFeatureRDSEED, "RDSEED"},
    {kCPUFeaturePREFETCHW, "PREFETCHW"},
    {kCPUFeatureSHA, "SHA"},
};

#if defined(__x86_64__) || defined(__i386__)
// XGETBV raises an invalid-opcode fault unless the system has enabled it, so the OSXSAVE flag must
// be tested before this is called.
uint64_t ReadXCR0() {
    uint32_t eax = 0, edx = 0;
    __asm__ volatile("xgetbv" : "=a"(eax), "=d"(edx) : "c"(0));
    return (uint64_t(edx) << 32) | eax;
}
#endif

} // namespace

int QueryCPUFeatures(uint64_t& mask) {
    mask = 0;
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    // Leaf 1 is the only one whose absence fails the query; without the later leaves their
    // features merely stay unset.
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return -1;
    auto set = [&mask](bool present, uint64_t bit) {
        if (present)
            mask |= bit;
    };
    set(d & bit_MMX, kCPUFeatureMMX);
    set(d & bit_SSE, kCPUFeatureSSE);
    set(d & bit_SSE2, kCPUFeatureSSE2);
    set(c & bit_SSE3, kCPUFeatureSSE3);
    set(c & bit_SSSE3, kCPUFeatureSSSE3);
    set(c & bit_MOVBE, kCPUFeatureMOVBE);
    set(c & bit_SSE4_1, kCPUFeatureSSE41);
    set(c & bit_SSE4_2, kCPUFeatureSSE42);
    set(c & bit_AVX, kCPUFeatureAVX);
    set(c & bit_AES, kCPUFeatureAES);
    set(c & bit_PCLMUL, kCPUFeatureCLMUL);
    set(c & bit_RDRND, kCPUFeatureRDRAND);
    set(c & bit_F16C, kCPUFeatureF16C);
    // The operating system saves the AVX state when XCR0 has bits 1 and 2.
    if ((c & bit_OSXSAVE) && (ReadXCR0() & 6) == 6)
        mask |= kCPUFeatureAVXEnabledByOS;
    // This call overwrites the four registers, so the flags of leaf 1 must all have been used by
    // now.
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d)) {
        set(b & bit_AVX2, kCPUFeatureAVX2);
        set(b & bit_ADX, kCPUFeatureADCOX);
        set(b & bit_RDSEED, kCPUFeatureRDSEED);
        set(b & bit_SHA, kCPUFeatureSHA);
    }
    if (__get_cpuid(0x80000001, &a, &b, &c, &d))
        set(c & bit_PRFCHW, kCPUFeaturePREFETCHW);
    return 0;
#else
    return -1;
#endif
}

std::string FormatCPUFeatures(uint64_t mask) {
    std::string out;
    // Mask 0x5 gives "MMX, SSE2".
    for (const FeatureName& f : kFeatureNames) {
        if (!(mask & f.bit))
            continue;
        if (!out.empty())
            out += ", ";
        out += f.name;
    }
    return out.empty() ? "None" : out;
}

bool LogCPUFeatures(uint64_t* mask, std::ostream* text) {
    uint64_t features = 0;
    const int status = QueryCPUFeatures(features);
    if (text) {
        if (status == 0)
            *text << "Detected CPU features = " << FormatCPUFeatures(features);
        else
            *text << "Failed to query CPU features (error code: " << status << ")";
    }
    // Stored after a failure too; the mask is then 0, so only the return value tells failure from
    // a processor without features.
    if (mask)
        *mask = features;
    return status == 0;
}

} // namespace zk
