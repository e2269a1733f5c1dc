// Helpers shared by the conversion routine files: layout addressing, format
// groups, status checks and the per-line loops.
#pragma once

#include "filters/FltFormatConvert.h"
#include "ipp/ipp.h"
#include "ipp/ipp_fused.h"

#include <algorithm>
#include <cstdint>
#include <string>
#if defined(ZK_SANITIZER_THREAD)
#include <omp.h>

#include <thread>
#include <vector>
#endif

namespace zk::fcv {

inline unsigned char* Data(const CImageLayout2D& l) {
    return l.GetBufferPointer();
}
template <class T>
inline T* Line(const CImageLayout2D& l, int y, int channel = 0) {
    return reinterpret_cast<T*>(l.GetBufferPointer() + std::int64_t(y) * l.GetLinePitch(channel));
}
inline int Pitch(const CImageLayout2D& l, int channel = 0) {
    return l.GetLinePitch(channel);
}
// Start of plane c: the data start plus the channel's offset for the
// layout's format, channel-0 pitch and height; null without data.
inline unsigned char* Plane(const CImageLayout2D& l, int c) {
    unsigned char* p = l.GetBufferPointer();
    if (!p)
        return nullptr;
    const int format = l.GetPixelFormat();
    const std::int64_t offset = CImageLayout2D::GetChannelOffset(format, l.GetLinePitch(0), l.GetHeight(),
                                                                 CImageLayout2D::GetChannelCount(format), c);
    return offset < 0 ? nullptr : p + offset;
}
template <class T>
inline T* PlaneLine(const CImageLayout2D& l, int c, int y) {
    unsigned char* p = Plane(l, c);
    const int pitch = l.GetLinePitch(c) > 0 ? l.GetLinePitch(c) : l.GetLinePitch(0);
    return reinterpret_cast<T*>(p + std::int64_t(y) * pitch);
}
inline int Depth(int format) {
    return CImageLayout2D::GetChannelBitDepth(format, 0);
}
inline int Depth(const CImageLayout2D& l) {
    return Depth(l.GetPixelFormat());
}
inline bool IsMono2(int f) {
    return f == ibpfMono10 || f == ibpfMono12 || f == ibpfMono14 || f == ibpfMono16;
}
inline bool IsRGB2(int f) {
    return f >= ibpfRGB101010Packed && f <= ibpfRGB161616Packed;
}
inline bool IsYUV444Packed(int f) {
    return f == ibpfYUV444_UYVPacked || f == ibpfYUV444Packed || f == ibpfYUV444_UYV_10Packed ||
           f == ibpfYUV444_10Packed;
}
inline bool IsYUV422Packed(int f) {
    return f == ibpfYUV422Packed || f == ibpfYUV422_UYVYPacked || f == ibpfYUV422_10Packed ||
           f == ibpfYUV422_UYVY_10Packed;
}
inline int MonoOfDepth(int depth) {
    switch (depth) {
    case 10:
        return ibpfMono10;
    case 12:
        return ibpfMono12;
    case 14:
        return ibpfMono14;
    default:
        return ibpfMono16;
    }
}
inline IppiSize Size(int width, int height) {
    return IppiSize{width, height};
}

inline void CheckIpp(const char* function, IppStatus status, const char* call) {
    if (status != ippStsNoErr)
        CFltBase::RaiseInternalExceptionWithCode(function, status, std::string("(") + call + ")");
}
inline void CheckData(const char* function, const CImageLayout2D& s, const CImageLayout2D& d) {
    if (!s.GetBufferPointer() || !d.GetBufferPointer())
        CFltBase::RaiseInternalException(function, "Either source or destination pointer is null");
}
[[noreturn]] inline void RaiseWidth(const char* function, int minimum) {
    CFltBase::RaiseInternalExceptionWithCode(
        function, -2112,
        minimum == 4 ? "This function needs an input width greater than 3 in order to work"
                     : "This function needs an input width greater than 1 in order to work");
}

// A loop of its own: one iteration per line, statically scheduled. The
// body does pixel work only and never throws.
template <class Body>
inline void ForEachLine(int height, Body body) {
#if defined(ZK_SANITIZER_THREAD)
    // ThreadSanitizer does not see libgomp's fork and join: the same static
    // split of the lines runs on threads it does see, so it still checks
    // the lines that the team writes side by side.
    const int team = std::max(1, std::min(omp_get_max_threads(), height));
    std::vector<std::thread> threads;
    for (int t = 0; t < team; ++t)
        threads.emplace_back([&, t] {
            for (int y = int(std::int64_t(height) * t / team); y < int(std::int64_t(height) * (t + 1) / team);
                 ++y)
                body(y);
        });
    for (std::thread& thread : threads)
        thread.join();
#else
#pragma omp parallel for schedule(static)
    for (int y = 0; y < height; ++y)
        body(y);
#endif
}

constexpr int kMapYUV[3] = {0, 1, 2};
constexpr int kMapUYV[3] = {1, 0, 2};
constexpr int kReverse[3] = {2, 1, 0};
constexpr int kOrderYUYV[4] = {0, 1, 2, 3};
constexpr int kOrderUYVY[4] = {1, 0, 3, 2};

} // namespace zk::fcv
