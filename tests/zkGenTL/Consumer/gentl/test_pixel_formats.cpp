// Pixel-format names, classes, Bayer phases and the mappings to and from the
// driver's formats, against codes typed from the PFNC and GigE Vision tables.
#include "zkGenTL/Consumer/PixelFormatNames.h"

#include "driver/ImageBufferPixelFormat.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The two format namespaces the functions know. The numbers 0, 2, 3 and 1000 serve as unknown ones
// further down.
constexpr uint32_t kGEV = 1, kPFNC = 4;

using namespace zk;

// A sample of every family, with the code the standard gives.
struct Known {
    const char* name;
    // Bits 16 to 23 give the size of a pixel in bits: 0x010C0047 for Mono12p holds 0x0C, 12 bits,
    // and 0x02180014 for RGB8 holds 0x18, 24 bits. The conversions to driver formats below fall
    // back on this field.
    uint32_t code;
};
// Used by two tests, for the name lookup and for the Bayer check, which takes any name starting
// with "Bayer" as a Bayer format. Codes may repeat, since several names can share one, but each
// name stands for a single code.
const Known kKnown[] = {
    {"Mono1p", 0x01010037},
    {"Mono8", 0x01080001},
    {"Mono8s", 0x01080002},
    {"Mono10", 0x01100003},
    {"Mono10p", 0x010A0046},
    {"Mono12p", 0x010C0047},
    {"Mono14p", 0x010E0104},
    {"Mono16", 0x01100007},
    {"Mono32", 0x01200111},
    {"BayerBG4p", 0x01040110},
    {"BayerGR8", 0x01080008},
    {"BayerRG8", 0x01080009},
    {"BayerGB8", 0x0108000A},
    {"BayerBG8", 0x0108000B},
    {"BayerRG12p", 0x010C0059},
    {"BayerGR16", 0x0110002E},
    {"BayerBG16", 0x01100031},
    {"BayerRG14", 0x0110010A},
    {"RGBa8", 0x02200016},
    {"RGB8", 0x02180014},
    {"RGB8_Planar", 0x02180021},
    {"RGB10p32", 0x0220001D},
    {"RGB565p", 0x02100035},
    {"BGR8", 0x02180015},
    {"BGRa16", 0x02400051},
    {"R10", 0x01100120},
    {"B16", 0x011000D4},
    {"Coord3D_ABC32f", 0x026000C0},
    {"Coord3D_AC8", 0x021000B4},
    {"Coord3D_C12p", 0x010C00DA},
    {"Confidence1p", 0x010100C5},
    {"BiColorRGBG10p", 0x021400A8},
    {"Data64f", 0x0140011F},
    {"SCF1WRWG16", 0x01100082},
    {"YCbCr8", 0x0218005B},
    {"YCbCr422_8", 0x0210003B},
    {"YCbCr2020_422_12p_CbYCrY", 0x02180103},
    {"YUV8_UYV", 0x02180020},
    {"YUV422_8_UYVY", 0x0210001F},
    {"Mono10Packed", 0x010C0004},
    {"Mono12Packed", 0x010C0006},
    {"BayerRG12Packed", 0x010C002B},
    {"BayerGB10Packed", 0x010C0028},
    {"RGB10V1Packed", 0x0220001C},
    {"RGB12V1Packed", 0x02240034},
    // Older GigE Vision names share the code of a PFNC name.
    {"BGR8Packed", 0x02180015},
    {"BGRA8Packed", 0x02200017},
    {"RGB8Packed", 0x02180014},
    {"RGB8Planar", 0x02180021},
    {"BGR10V2Packed", 0x0220001D},
    {"RGB10V2Packed", 0x0220001D},
    {"RGB10Planar", 0x02300022},
    {"RGB12Packed", 0x0230001A},
    {"BGR12Packed", 0x0230001B},
    {"RGB12Planar", 0x02300023},
    {"RGB16Planar", 0x02300024},
    {"YUV422_YUYVPacked", 0x02100032},
    {"YUV422_YUYV_Packed", 0x02100032},
    {"YUV422Packed", 0x0210001F},
    {"YUV444Packed", 0x02180020},
};

TEST(PixelFormatNames, NamesGiveTheStandardsCodes) {
    for (const Known& k : kKnown) {
        // The lookup returns a signed number so that -1 can mean unknown; the code is cast to
        // match. Both namespaces must give the same answer for every name, old or new.
        EXPECT_EQ(GenTLPixelFormatFromString(kPFNC, k.name), static_cast<int32_t>(k.code)) << k.name;
        EXPECT_EQ(GenTLPixelFormatFromString(kGEV, k.name), static_cast<int32_t>(k.code)) << k.name;
    }
    // Names must match exactly: lower case, a trailing space and an empty text are all unknown.
    for (const char* unknown : {"InvalidPixelFormat", "", "mono8", "Mono8 ", "R10_Deprecated", "Mono8Signed"})
        EXPECT_EQ(GenTLPixelFormatFromString(kPFNC, unknown), -1) << "'" << unknown << "'";
}

TEST(PixelFormatNames, ClassesAndBayerPhases) {
    struct Row {
        const char* name;
        // At most one of the first four is set in a row. capture is independent of them: Data8 is
        // in no class but can be captured, RGB565p is in the RGB class but cannot.
        bool bayer, mono, rgb, ycbcr, capture;
        // -1 for a format without a Bayer pattern.
        int32_t phase;
    };
    // Neighbouring formats differ on purpose, so no simple rule by name or size fits: Mono12Packed
    // is a capture format and Mono10p is not, Coord3D_A32f is and Coord3D_C32f is not. A format
    // added to the tables needs its own entry for each property.
    const Row rows[] = {
        {"Mono8", false, true, false, false, true, -1},
        {"Mono10p", false, true, false, false, false, -1},
        {"Mono12Packed", false, true, false, false, true, -1},
        {"BayerGR8", true, false, false, false, true, bmpGR},
        {"BayerRG12", true, false, false, false, true, bmpRG},
        {"BayerBG10p", true, false, false, false, false, bmpBG},
        {"BayerGB14p", true, false, false, false, false, bmpGB},
        {"BayerRG12Packed", true, false, false, false, true, bmpRG},
        {"BayerGR10Packed", true, false, false, false, false, bmpGR},
        {"R12", false, true, false, false, true, -1},
        {"Coord3D_A32f", false, true, false, false, true, -1},
        {"Coord3D_C32f", false, true, false, false, false, -1},
        {"Coord3D_AC16", false, false, false, false, false, -1},
        {"Coord3D_ABC8", false, false, true, false, true, -1},
        {"Confidence16", false, true, false, false, true, -1},
        {"Data8", false, false, false, false, true, -1},
        {"SCF1WBWG8", false, false, false, false, false, -1},
        {"RGB565p", false, false, true, false, false, -1},
        {"BGRa8", false, false, true, false, true, -1},
        {"RGB10V1Packed", false, false, true, false, false, -1},
        {"BiColorBGRG8", false, false, true, false, false, -1},
        {"YCbCr422_8", false, false, false, true, false, -1},
        {"YUV411_8_UYYVYY", false, false, false, true, true, -1},
        {"YCbCr709_422_8_CbYCrY", false, false, false, true, true, -1},
    };
    for (const Row& row : rows) {
        const uint32_t code = static_cast<uint32_t>(GenTLPixelFormatFromString(row.name));
        EXPECT_EQ(GenTLPixelFormatIsBayer(kPFNC, code), row.bayer) << row.name;
        EXPECT_EQ(GenTLPixelFormatIsMonoClass(kPFNC, code), row.mono) << row.name;
        EXPECT_EQ(GenTLPixelFormatIsRGBClass(kPFNC, code), row.rgb) << row.name;
        EXPECT_EQ(GenTLPixelFormatIsYCbCrClass(kPFNC, code), row.ycbcr) << row.name;
        // Asked in the GigE Vision namespace, the class checks around it in the PFNC one, so both
        // are covered by the same rows.
        EXPECT_EQ(GenTLPixelFormatIsSupportedCaptureFormat(kGEV, code), row.capture) << row.name;
        EXPECT_EQ(GenTLPixelFormatBayerParity(kPFNC, code), row.phase) << row.name;
    }
    // The code begins with 0x01 just as the mono formats do, but the class goes by the listed
    // codes, not by that byte.
    EXPECT_FALSE(GenTLPixelFormatIsMonoClass(kPFNC, 0x01123456))
        << "a code outside the tables is in no class";
}

TEST(PixelFormatNames, EveryBayerFormatHasAPhaseAndNoOtherHasOne) {
    for (const Known& k : kKnown) {
        // The expectation comes from the name alone: rfind with position 0 is true only for names
        // that start with "Bayer".
        const bool bayer = std::string(k.name).rfind("Bayer", 0) == 0;
        EXPECT_EQ(GenTLPixelFormatIsBayer(kPFNC, k.code), bayer) << k.name;
        // Being a Bayer format and having a phase must go together, so a format added to one table
        // and not to the other fails here.
        EXPECT_EQ(GenTLPixelFormatBayerParity(kPFNC, k.code) != -1, bayer) << k.name;
    }
}

// Outside the two known namespaces a code has no meaning, so each function has a fixed answer:
// ibpfMono8 for the driver format, 0 for the code, -1 for name and phase, false for the rest.
TEST(PixelFormatNames, UnknownNamespacesTakeTheFallbacks) {
    const uint32_t mono8 = 0x01080001;
    for (const uint32_t ns : {0u, 2u, 3u, 1000u}) {
        EXPECT_EQ(GenTLPixelFormatToImageBufferPixelFormat(ns, mono8), ibpfMono8) << ns;
        EXPECT_EQ(ImageBufferPixelFormatToGenTLPixelFormat(ns, ibpfMono8, -1), 0u) << ns;
        // 0x01080009 is BayerRG8, which has a phase in the PFNC namespace, so the -1 is due to the
        // namespace.
        EXPECT_EQ(GenTLPixelFormatBayerParity(ns, 0x01080009), -1) << ns;
        EXPECT_FALSE(GenTLPixelFormatIsBayer(ns, 0x01080009)) << ns;
        EXPECT_FALSE(GenTLPixelFormatIsMonoClass(ns, mono8)) << ns;
        EXPECT_FALSE(GenTLPixelFormatIsRGBClass(ns, 0x02180014)) << ns;
        EXPECT_FALSE(GenTLPixelFormatIsYCbCrClass(ns, 0x0218005B)) << ns;
        EXPECT_FALSE(GenTLPixelFormatIsSupportedCaptureFormat(ns, mono8)) << ns;
        EXPECT_EQ(GenTLPixelFormatFromString(ns, "Mono8"), -1) << ns;
    }
}

TEST(PixelFormatNames, CodesToDriverFormats) {
    struct Row {
        const char* name;
        int32_t format;
        // Holds the reason for the mapping and is printed when the row fails.
        const char* fault;
    };
    // A listed code takes its table entry; other codes go by class and size. BayerRG14,
    // 0x0110010A, has a size field of 0x10 and becomes ibpfMono16. Mono10Packed, 0x010C0004, has
    // 0x0C and becomes ibpfMono12. YCbCr422_8, 0x0210003B, holds 16 bits and ends up as ibpfMono16
    // too. A size without a driver format, such as the 96 bits of Coord3D_ABC32f, gives ibpfMono8.
    const Row rows[] = {
        {"Mono8", ibpfMono8, "8 bits"},
        {"Mono10", ibpfMono10, "table"},
        {"BayerGB12", ibpfMono12, "Bayer formats are mono to the driver"},
        {"BayerRG14", ibpfMono16, "14 bits in a 16-bit container go by the size field"},
        {"BayerRG14p", ibpfMono14, "packed 14 bits go by the size field"},
        {"Mono12p", ibpfMono12Packed_V1, "PFNC packing"},
        {"Coord3D_B12p", ibpfMono12Packed_V1, "single-component 3D data"},
        {"BayerBG12Packed", ibpfMono12Packed_V2, "GigE Vision packing"},
        {"Mono10Packed", ibpfMono12, "size field 12"},
        {"YUV422_8", ibpfYUV422Packed, "YUYV"},
        {"YCbCr709_422_8", ibpfYUV422Packed, "table"},
        {"YCbCr422_8", ibpfMono16, "not in the table: by its 16-bit size"},
        {"YUV422_8_UYVY", ibpfYUV422_UYVYPacked, "UYVY"},
        {"YCbCr411_8", ibpfYUV411_UYYVYY_Packed, "4:1:1"},
        {"YUV8_UYV", ibpfYUV444_UYVPacked, "4:4:4 UYV"},
        {"YCbCr8", ibpfYUV444Packed, "4:4:4"},
        {"RGB8", ibpfBGR888Packed, "the driver names its byte order the other way round"},
        {"BGR8", ibpfRGB888Packed, "RGB class, 24 bits"},
        {"BGRa8", ibpfRGBx888Packed, "RGB class, 32 bits"},
        {"RGBa8", ibpfRGBx888Packed, "RGB class, 32 bits"},
        {"RGB8_Planar", ibpfRGB888Planar, "planar"},
        {"BGR10", ibpfRGB101010Packed, "table"},
        {"RGB10", ibpfRGB161616Packed, "RGB class, 48 bits"},
        {"RGB12", ibpfRGB121212Packed, "table"},
        {"BGR14", ibpfRGB141414Packed, "table"},
        {"BGR16", ibpfRGB161616Packed, "RGB class, 48 bits"},
        {"RGB10p32", ibpfBGR101010Packed_V2, "table"},
        {"RGB10p", ibpfMono8, "RGB class with a size the driver has no format for"},
        {"Mono32", ibpfMono32, "32 bits"},
        {"Coord3D_ABC32f", ibpfMono8, "96 bits"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(GenTLPixelFormatToImageBufferPixelFormat(
                      kPFNC, static_cast<uint32_t>(GenTLPixelFormatFromString(row.name))),
                  row.format)
            << row.name << ": " << row.fault;
    // The size field is 0x0C, so 12 bits decide and the unknown low half of the code plays no
    // part.
    EXPECT_EQ(GenTLPixelFormatToImageBufferPixelFormat(kPFNC, 0x010C7777), ibpfMono12)
        << "an unknown 12-bit code goes by its size";
    // This is also -1 seen as an unsigned number, so the result of a failed lookup ends at the
    // same default.
    EXPECT_EQ(GenTLPixelFormatToImageBufferPixelFormat(kPFNC, 0xFFFFFFFFu), ibpfMono8)
        << "an unreadable format (all bits set) gets the default";
}

TEST(PixelFormatNames, DriverFormatsToCodes) {
    struct Row {
        int32_t format;
        // Matters for ibpfAuto and the mono formats, packed ones included: with a phase they
        // become the Bayer format of that size. The colour formats and ibpfRaw ignore it.
        int32_t phase;
        const char* name;
    };
    // Driver formats with no counterpart, and numbers such as 19, 31 and -2, become Mono8. So does
    // ibpfMono8 with a phase of 7, which is none of the four patterns. The RGB rows look reversed
    // because the driver names the byte order the other way round: ibpfRGB888Packed is BGR8.
    const Row rows[] = {
        {ibpfAuto, -1, "Mono8"},
        {ibpfAuto, bmpRG, "BayerRG8"},
        {ibpfMono8, bmpGR, "BayerGR8"},
        {ibpfMono8, bmpGB, "BayerGB8"},
        {ibpfMono8, 7, "Mono8"},
        {ibpfMono10, bmpBG, "BayerBG10"},
        {ibpfMono12, -1, "Mono12"},
        {ibpfMono14, bmpRG, "BayerRG14"},
        {ibpfMono16, bmpGB, "BayerGB16"},
        {ibpfMono12Packed_V1, bmpGR, "BayerGR12p"},
        {ibpfMono12Packed_V2, -1, "Mono12Packed"},
        {ibpfMono12Packed_V2, bmpBG, "BayerBG12Packed"},
        {ibpfRGBx888Packed, bmpGR, "BGRa8"},
        {ibpfRGB888Packed, -1, "BGR8"},
        {ibpfBGR888Packed, -1, "RGB8"},
        {ibpfRGBx888Planar, -1, "RGB8_Planar"},
        {ibpfRGB888Planar, -1, "RGB8_Planar"},
        {ibpfRGB101010Packed, -1, "BGR10"},
        {ibpfRGB121212Packed, -1, "BGR12"},
        {ibpfRGB141414Packed, -1, "BGR14"},
        {ibpfRGB161616Packed, -1, "BGR16"},
        {ibpfBGR101010Packed_V2, -1, "RGB10p32"},
        {ibpfYUV422Packed, -1, "YCbCr422_8"},
        {ibpfYUV422_UYVYPacked, -1, "YUV422_8_UYVY"},
        {ibpfYUV444_UYVPacked, -1, "YUV8_UYV"},
        {ibpfYUV444Packed, -1, "YCbCr8"},
        {ibpfRaw, bmpGR, "Mono8"},
        {ibpfMono32, -1, "Mono8"},
        {ibpfYUV411_UYYVYY_Packed, -1, "Mono8"},
        {19, -1, "Mono8"},
        {31, -1, "Mono8"},
        {-2, -1, "Mono8"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ImageBufferPixelFormatToGenTLPixelFormat(kGEV, row.format, row.phase),
                  static_cast<uint32_t>(GenTLPixelFormatFromString(row.name)))
            << row.format << "/" << row.phase;
}

TEST(PixelFormatNames, RoundTripsOfTheDriversFormats) {
    // Driver format -> code -> driver format comes back for every format with
    // a counterpart, except where the two tables disagree by design.
    for (int32_t format = ibpfMono8; format <= ibpfRGB888Planar; ++format) {
        // The phase of -1 keeps the mono formats mono, so the way back starts from the plain code.
        const uint32_t code = ImageBufferPixelFormatToGenTLPixelFormat(kPFNC, format, -1);
        const int32_t back = GenTLPixelFormatToImageBufferPixelFormat(kPFNC, code);
        // Mono8 is the default for formats without a code, so getting it for any other format
        // means there is nothing to compare. ibpfMono8 itself is kept in the test.
        if (code == 0x01080001 && format != ibpfMono8)
            continue; // no counterpart: Mono8
        if (format == ibpfYUV422Packed) {
            // The code is 0x0210003B, which the forward table does not list; its size field of
            // 0x10 leads to ibpfMono16 instead of back to the YUV format.
            EXPECT_EQ(back, ibpfMono16) << "YCbCr422_8 maps forward by its size";
            continue;
        }
        if (format == ibpfRGBx888Planar) {
            // Two driver formats lead to one code, and the way back can return only one of them.
            EXPECT_EQ(back, ibpfRGB888Planar) << "both planar forms share RGB8_Planar";
            continue;
        }
        // Reached by the formats with a counterpart of their own; a new exception to the round
        // trip needs a branch above.
        EXPECT_EQ(back, format) << "driver format " << format;
    }
    // Bayer phases survive the trip through the code.
    for (const int32_t format : {ibpfMono8, ibpfMono10, ibpfMono12, ibpfMono14, ibpfMono16,
                                 ibpfMono12Packed_V1, ibpfMono12Packed_V2})
        for (int32_t phase = bmpGR; phase <= bmpGB; ++phase) {
            // The inner loop counts from bmpGR to bmpGB and so relies on the four phases being
            // consecutive numbers.
            const uint32_t code = ImageBufferPixelFormatToGenTLPixelFormat(kPFNC, format, phase);
            EXPECT_TRUE(GenTLPixelFormatIsBayer(kPFNC, code)) << format << "/" << phase;
            // The phase is read from the code because the driver format does not carry it:
            // ibpfMono8 with bmpRG gives BayerRG8, whose phase is bmpRG again, while its driver
            // format is plain mono.
            EXPECT_EQ(GenTLPixelFormatBayerParity(kPFNC, code), phase) << format << "/" << phase;
        }
}

} // namespace
