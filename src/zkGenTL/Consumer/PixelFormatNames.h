// GenICam pixel formats (PFNC names and codes, and the older GigE Vision
// names) and their mapping to the driver's image buffer pixel formats.
//
// A pixel format is a pair (namespace, code). Only the GenTL namespaces 1
// (GEV) and 4 (PFNC 32 bit) are understood; for any other namespace every
// operation gives its fallback: ibpfMono8 from the mapping to the driver's
// format, 0 from the mapping back, -1 from the Bayer phase and the name
// lookup, false from every test. Each operation also has a form on the bare
// code, which does the work.
//
// The two mappings are not inverse to each other (ibpfYUV422Packed maps to
// YCbCr422_8, which maps to ibpfMono16).
//
// Thread safety: pure functions; callable from any thread.
#pragma once

#include <cstdint>
#include <string>

namespace zk {

// Bayer phases: the colours of the first two pixels of the first line.
enum TBayerMosaicParity : int32_t { bmpGR = 0, bmpRG = 1, bmpBG = 2, bmpGB = 3, bmpUndefined = -1 };

// Exact, case-sensitive name lookup: the PFNC names first, then the older
// GigE Vision names; -1 for an unknown name.
int32_t GenTLPixelFormatFromString(const std::string& name);
int32_t GenTLPixelFormatFromString(uint32_t pixelFormatNamespace, const std::string& name);

bool GenTLPixelFormatIsBayer(uint32_t code);
bool GenTLPixelFormatIsBayer(uint32_t pixelFormatNamespace, uint32_t code);
bool GenTLPixelFormatIsMonoClass(uint32_t code);
bool GenTLPixelFormatIsMonoClass(uint32_t pixelFormatNamespace, uint32_t code);
bool GenTLPixelFormatIsRGBClass(uint32_t code);
bool GenTLPixelFormatIsRGBClass(uint32_t pixelFormatNamespace, uint32_t code);
bool GenTLPixelFormatIsYCbCrClass(uint32_t code);
bool GenTLPixelFormatIsYCbCrClass(uint32_t pixelFormatNamespace, uint32_t code);
// The formats the maker's cameras may capture into.
bool GenTLPixelFormatIsSupportedCaptureFormat(uint32_t code);
bool GenTLPixelFormatIsSupportedCaptureFormat(uint32_t pixelFormatNamespace, uint32_t code);

// A TBayerMosaicParity; -1 for a code that is no Bayer format.
int32_t GenTLPixelFormatBayerParity(uint32_t code);
int32_t GenTLPixelFormatBayerParity(uint32_t pixelFormatNamespace, uint32_t code);

// The driver's format (a TImageBufferPixelFormat) for a code. Codes outside
// the fixed table go by their size field (bits 16 to 23), so every code gets
// a format.
int32_t GenTLPixelFormatToImageBufferPixelFormat(uint32_t code);
int32_t GenTLPixelFormatToImageBufferPixelFormat(uint32_t pixelFormatNamespace, uint32_t code);

// The code for a driver format and a Bayer phase (a phase of the mono
// formats gives the Bayer format of that depth); Mono8 for a driver format
// without a counterpart.
uint32_t ImageBufferPixelFormatToGenTLPixelFormat(int32_t imageBufferPixelFormat, int32_t bayerParity);
uint32_t ImageBufferPixelFormatToGenTLPixelFormat(uint32_t pixelFormatNamespace,
                                                  int32_t imageBufferPixelFormat, int32_t bayerParity);

} // namespace zk
