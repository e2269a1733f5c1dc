/*
 * Translates pixel formats between GenTL names, 32-bit codes and the driver's ibpf constants, and
 * answers questions about a code's class and Bayer phase. Everything rests on constant tables
 * searched from the top: kFormats for names, classes and phases, kCodeToDriver and kDriverToCode
 * for the two directions of conversion. A conversion to a driver format tries its table first and
 * falls back on the size held in the code. The overloads with a namespace check it first and then
 * defer to the plain ones. No state changes at run time, so calls may come in any order and from
 * several threads.
 */
#include "zkGenTL/Consumer/PixelFormatNames.h"

#include "driver/ImageBufferPixelFormat.h"

#include <cstring>

namespace zk {
namespace {

// Both accepted namespaces share the one kFormats table, so the choice between them decides only
// whether a lookup is made, not what it finds.
constexpr uint32_t kNamespaceGEV = 1;
constexpr uint32_t kNamespacePFNC32 = 4;

// Gate of every overload that takes `ns`. On any other namespace those overloads return their own
// "nothing" value without looking at the code or name.
bool IsKnownNamespace(uint32_t ns) {
    return ns == kNamespaceGEV || ns == kNamespacePFNC32;
}

// Bits, so one format can carry several: Mono8 has kMono | kCapture, which is 2 + 16 = 18.
// kCapture is independent of the others, as Data8 has it alone, and the SCF1 formats have no bit
// at all.
enum Class : uint32_t { kBayer = 1, kMono = 2, kRGB = 4, kYCbCr = 8, kCapture = 16 };

// One row of kFormats. Adding a format here makes it known by name and by class; its driver format
// still comes from kCodeToDriver or from the size in its code.
struct Format {
    // Compared exactly, including case, so it must be spelled as the caller's node map or producer
    // gives it.
    const char* name;
    // Bits 16 to 23 hold the size that the conversion to a driver format reads: 0x01080001 has
    // 0x08 there, so 8 bits.
    uint32_t code;
    // An OR of Class bits; 0 makes every class question about the format answer false.
    uint32_t classes;
    // Phase in the column order of DriverToCode: 0 for GR, 1 for RG, 2 for BG, 3 for GB, and -1
    // for formats that are not Bayer.
    int32_t bayerParity;
};

// The PFNC formats, then the twelve of the GigE Vision standard, with their
// classes and Bayer phase.
constexpr Format kFormats[] = {
    {"Mono1p", 0x01010037, kMono, -1},
    {"Mono2p", 0x01020038, kMono, -1},
    {"Mono4p", 0x01040039, kMono, -1},
    {"Mono8", 0x01080001, kMono | kCapture, -1},
    {"Mono8s", 0x01080002, kMono | kCapture, -1},
    {"Mono10", 0x01100003, kMono | kCapture, -1},
    {"Mono10p", 0x010A0046, kMono, -1},
    {"Mono12", 0x01100005, kMono | kCapture, -1},
    {"Mono12p", 0x010C0047, kMono | kCapture, -1},
    {"Mono14", 0x01100025, kMono | kCapture, -1},
    {"Mono14p", 0x010E0104, kMono, -1},
    {"Mono16", 0x01100007, kMono | kCapture, -1},
    {"Mono32", 0x01200111, kMono, -1},
    {"BayerBG4p", 0x01040110, kBayer, 2},
    {"BayerBG8", 0x0108000B, kBayer | kCapture, 2},
    {"BayerBG10", 0x0110000F, kBayer | kCapture, 2},
    {"BayerBG10p", 0x010A0052, kBayer, 2},
    {"BayerBG12", 0x01100013, kBayer | kCapture, 2},
    {"BayerBG12p", 0x010C0053, kBayer | kCapture, 2},
    {"BayerBG14", 0x0110010C, kBayer | kCapture, 2},
    {"BayerBG14p", 0x010E0108, kBayer, 2},
    {"BayerBG16", 0x01100031, kBayer | kCapture, 2},
    {"BayerGB4p", 0x0104010F, kBayer, 3},
    {"BayerGB8", 0x0108000A, kBayer | kCapture, 3},
    {"BayerGB10", 0x0110000E, kBayer | kCapture, 3},
    {"BayerGB10p", 0x010A0054, kBayer, 3},
    {"BayerGB12", 0x01100012, kBayer | kCapture, 3},
    {"BayerGB12p", 0x010C0055, kBayer | kCapture, 3},
    {"BayerGB14", 0x0110010B, kBayer | kCapture, 3},
    {"BayerGB14p", 0x010E0107, kBayer, 3},
    {"BayerGB16", 0x01100030, kBayer | kCapture, 3},
    {"BayerGR4p", 0x0104010D, kBayer, 0},
    {"BayerGR8", 0x01080008, kBayer | kCapture, 0},
    {"BayerGR10", 0x0110000C, kBayer | kCapture, 0},
    {"BayerGR10p", 0x010A0056, kBayer, 0},
    {"BayerGR12", 0x01100010, kBayer | kCapture, 0},
    {"BayerGR12p", 0x010C0057, kBayer | kCapture, 0},
    {"BayerGR14", 0x01100109, kBayer | kCapture, 0},
    {"BayerGR14p", 0x010E0105, kBayer, 0},
    {"BayerGR16", 0x0110002E, kBayer | kCapture, 0},
    {"BayerRG4p", 0x0104010E, kBayer, 1},
    {"BayerRG8", 0x01080009, kBayer | kCapture, 1},
    {"BayerRG10", 0x0110000D, kBayer | kCapture, 1},
    {"BayerRG10p", 0x010A0058, kBayer, 1},
    {"BayerRG12", 0x01100011, kBayer | kCapture, 1},
    {"BayerRG12p", 0x010C0059, kBayer | kCapture, 1},
    {"BayerRG14", 0x0110010A, kBayer | kCapture, 1},
    {"BayerRG14p", 0x010E0106, kBayer, 1},
    {"BayerRG16", 0x0110002F, kBayer | kCapture, 1},
    {"RGBa8", 0x02200016, kRGB, -1},
    {"RGBa10", 0x0240005F, kRGB, -1},
    {"RGBa10p", 0x02280060, kRGB, -1},
    {"RGBa12", 0x02400061, kRGB, -1},
    {"RGBa12p", 0x02300062, kRGB, -1},
    {"RGBa14", 0x02400063, kRGB, -1},
    {"RGBa16", 0x02400064, kRGB, -1},
    {"RGB8", 0x02180014, kRGB | kCapture, -1},
    {"RGB8_Planar", 0x02180021, kRGB | kCapture, -1},
    {"RGB10", 0x02300018, kRGB, -1},
    {"RGB10_Planar", 0x02300022, kRGB, -1},
    {"RGB10p", 0x021E005C, kRGB, -1},
    {"RGB10p32", 0x0220001D, kRGB | kCapture, -1},
    {"RGB12", 0x0230001A, kRGB, -1},
    {"RGB12_Planar", 0x02300023, kRGB, -1},
    {"RGB12p", 0x0224005D, kRGB, -1},
    {"RGB14", 0x0230005E, kRGB, -1},
    {"RGB16", 0x02300033, kRGB, -1},
    {"RGB16_Planar", 0x02300024, kRGB, -1},
    {"RGB565p", 0x02100035, kRGB, -1},
    {"BGRa8", 0x02200017, kRGB | kCapture, -1},
    {"BGRa10", 0x0240004C, kRGB, -1},
    {"BGRa10p", 0x0228004D, kRGB, -1},
    {"BGRa12", 0x0240004E, kRGB, -1},
    {"BGRa12p", 0x0230004F, kRGB, -1},
    {"BGRa14", 0x02400050, kRGB, -1},
    {"BGRa16", 0x02400051, kRGB, -1},
    {"BGR8", 0x02180015, kRGB | kCapture, -1},
    {"BGR10", 0x02300019, kRGB | kCapture, -1},
    {"BGR10p", 0x021E0048, kRGB, -1},
    {"BGR12", 0x0230001B, kRGB | kCapture, -1},
    {"BGR12p", 0x02240049, kRGB, -1},
    {"BGR14", 0x0230004A, kRGB | kCapture, -1},
    {"BGR16", 0x0230004B, kRGB | kCapture, -1},
    {"BGR565p", 0x02100036, kRGB, -1},
    {"R8", 0x010800C9, kMono | kCapture, -1},
    {"R10", 0x01100120, kMono | kCapture, -1},
    {"R12", 0x01100121, kMono | kCapture, -1},
    {"R16", 0x011000CC, kMono | kCapture, -1},
    {"G8", 0x010800CD, kMono | kCapture, -1},
    {"G10", 0x01100122, kMono | kCapture, -1},
    {"G12", 0x01100123, kMono | kCapture, -1},
    {"G16", 0x011000D0, kMono | kCapture, -1},
    {"B8", 0x010800D1, kMono | kCapture, -1},
    {"B10", 0x01100124, kMono | kCapture, -1},
    {"B12", 0x01100125, kMono | kCapture, -1},
    {"B16", 0x011000D4, kMono | kCapture, -1},
    {"Coord3D_ABC8", 0x021800B2, kRGB | kCapture, -1},
    {"Coord3D_ABC8_Planar", 0x021800B3, kRGB, -1},
    {"Coord3D_ABC10p", 0x021E00DB, kRGB, -1},
    {"Coord3D_ABC10p_Planar", 0x021E00DC, kRGB, -1},
    {"Coord3D_ABC12p", 0x022400DE, kRGB, -1},
    {"Coord3D_ABC12p_Planar", 0x022400DF, kRGB, -1},
    {"Coord3D_ABC16", 0x023000B9, kRGB | kCapture, -1},
    {"Coord3D_ABC16_Planar", 0x023000BA, kRGB, -1},
    {"Coord3D_ABC32f", 0x026000C0, kRGB, -1},
    {"Coord3D_ABC32f_Planar", 0x026000C1, kRGB, -1},
    {"Coord3D_AC8", 0x021000B4, 0, -1},
    {"Coord3D_AC8_Planar", 0x021000B5, 0, -1},
    {"Coord3D_AC10p", 0x021400F0, 0, -1},
    {"Coord3D_AC10p_Planar", 0x021400F1, 0, -1},
    {"Coord3D_AC12p", 0x021800F2, 0, -1},
    {"Coord3D_AC12p_Planar", 0x021800F3, 0, -1},
    {"Coord3D_AC16", 0x022000BB, 0, -1},
    {"Coord3D_AC16_Planar", 0x022000BC, 0, -1},
    {"Coord3D_AC32f", 0x024000C2, 0, -1},
    {"Coord3D_AC32f_Planar", 0x024000C3, 0, -1},
    {"Coord3D_A8", 0x010800AF, kMono | kCapture, -1},
    {"Coord3D_A10p", 0x010A00D5, kMono | kCapture, -1},
    {"Coord3D_A12p", 0x010C00D8, kMono | kCapture, -1},
    {"Coord3D_A16", 0x011000B6, kMono | kCapture, -1},
    {"Coord3D_A32f", 0x012000BD, kMono | kCapture, -1},
    {"Coord3D_B8", 0x010800B0, kMono | kCapture, -1},
    {"Coord3D_B10p", 0x010A00D6, kMono | kCapture, -1},
    {"Coord3D_B12p", 0x010C00D9, kMono | kCapture, -1},
    {"Coord3D_B16", 0x011000B7, kMono | kCapture, -1},
    {"Coord3D_B32f", 0x012000BE, kMono | kCapture, -1},
    {"Coord3D_C8", 0x010800B1, kMono | kCapture, -1},
    {"Coord3D_C10p", 0x010A00D7, kMono | kCapture, -1},
    {"Coord3D_C12p", 0x010C00DA, kMono | kCapture, -1},
    {"Coord3D_C16", 0x011000B8, kMono | kCapture, -1},
    {"Coord3D_C32f", 0x012000BF, kMono, -1},
    {"Confidence1", 0x010800C4, kMono | kCapture, -1},
    {"Confidence1p", 0x010100C5, kMono, -1},
    {"Confidence8", 0x010800C6, kMono | kCapture, -1},
    {"Confidence16", 0x011000C7, kMono | kCapture, -1},
    {"Confidence32f", 0x012000C8, kMono, -1},
    {"BiColorBGRG8", 0x021000A6, kRGB, -1},
    {"BiColorBGRG10", 0x022000A9, kRGB, -1},
    {"BiColorBGRG10p", 0x021400AA, kRGB, -1},
    {"BiColorBGRG12", 0x022000AD, kRGB, -1},
    {"BiColorBGRG12p", 0x021800AE, kRGB, -1},
    {"BiColorRGBG8", 0x021000A5, kRGB, -1},
    {"BiColorRGBG10", 0x022000A7, kRGB, -1},
    {"BiColorRGBG10p", 0x021400A8, kRGB, -1},
    {"BiColorRGBG12", 0x022000AB, kRGB, -1},
    {"BiColorRGBG12p", 0x021800AC, kRGB, -1},
    {"Data8", 0x01080116, kCapture, -1},
    {"Data8s", 0x01080117, 0, -1},
    {"Data16", 0x01100118, kCapture, -1},
    {"Data16s", 0x01100119, 0, -1},
    {"Data32", 0x0120011A, kCapture, -1},
    {"Data32f", 0x0120011C, 0, -1},
    {"Data32s", 0x0120011B, kCapture, -1},
    {"Data64", 0x0140011D, 0, -1},
    {"Data64f", 0x0140011F, 0, -1},
    {"Data64s", 0x0140011E, 0, -1},
    {"SCF1WBWG8", 0x01080067, 0, -1},
    {"SCF1WBWG10", 0x01100068, 0, -1},
    {"SCF1WBWG10p", 0x010A0069, 0, -1},
    {"SCF1WBWG12", 0x0110006A, 0, -1},
    {"SCF1WBWG12p", 0x010C006B, 0, -1},
    {"SCF1WBWG14", 0x0110006C, 0, -1},
    {"SCF1WBWG16", 0x0110006D, 0, -1},
    {"SCF1WGWB8", 0x0108006E, 0, -1},
    {"SCF1WGWB10", 0x0110006F, 0, -1},
    {"SCF1WGWB10p", 0x010A0070, 0, -1},
    {"SCF1WGWB12", 0x01100071, 0, -1},
    {"SCF1WGWB12p", 0x010C0072, 0, -1},
    {"SCF1WGWB14", 0x01100073, 0, -1},
    {"SCF1WGWB16", 0x01100074, 0, -1},
    {"SCF1WGWR8", 0x01080075, 0, -1},
    {"SCF1WGWR10", 0x01100076, 0, -1},
    {"SCF1WGWR10p", 0x010A0077, 0, -1},
    {"SCF1WGWR12", 0x01100078, 0, -1},
    {"SCF1WGWR12p", 0x010C0079, 0, -1},
    {"SCF1WGWR14", 0x0110007A, 0, -1},
    {"SCF1WGWR16", 0x0110007B, 0, -1},
    {"SCF1WRWG8", 0x0108007C, 0, -1},
    {"SCF1WRWG10", 0x0110007D, 0, -1},
    {"SCF1WRWG10p", 0x010A007E, 0, -1},
    {"SCF1WRWG12", 0x0110007F, 0, -1},
    {"SCF1WRWG12p", 0x010C0080, 0, -1},
    {"SCF1WRWG14", 0x01100081, 0, -1},
    {"SCF1WRWG16", 0x01100082, 0, -1},
    {"YCbCr8", 0x0218005B, kYCbCr | kCapture, -1},
    {"YCbCr8_CbYCr", 0x0218003A, kYCbCr, -1},
    {"YCbCr10_CbYCr", 0x02300083, kYCbCr, -1},
    {"YCbCr10p_CbYCr", 0x021E0084, kYCbCr, -1},
    {"YCbCr12_CbYCr", 0x02300085, kYCbCr, -1},
    {"YCbCr12p_CbYCr", 0x02240086, kYCbCr, -1},
    {"YCbCr411_8", 0x020C005A, kYCbCr, -1},
    {"YCbCr411_8_CbYYCrYY", 0x020C003C, kYCbCr | kCapture, -1},
    {"YCbCr420_8_YY_CbCr_Semiplanar", 0x020C0112, kYCbCr, -1},
    {"YCbCr420_8_YY_CrCb_Semiplanar", 0x020C0114, kYCbCr, -1},
    {"YCbCr422_8", 0x0210003B, kYCbCr, -1},
    {"YCbCr422_8_CbYCrY", 0x02100043, kYCbCr, -1},
    {"YCbCr422_8_YY_CbCr_Semiplanar", 0x02100113, kYCbCr, -1},
    {"YCbCr422_8_YY_CrCb_Semiplanar", 0x02100115, kYCbCr, -1},
    {"YCbCr422_10", 0x02200065, kYCbCr, -1},
    {"YCbCr422_10_CbYCrY", 0x02200099, kYCbCr, -1},
    {"YCbCr422_10p", 0x02140087, kYCbCr, -1},
    {"YCbCr422_10p_CbYCrY", 0x0214009A, kYCbCr, -1},
    {"YCbCr422_12", 0x02200066, kYCbCr, -1},
    {"YCbCr422_12_CbYCrY", 0x0220009B, kYCbCr, -1},
    {"YCbCr422_12p", 0x02180088, kYCbCr, -1},
    {"YCbCr422_12p_CbYCrY", 0x0218009C, kYCbCr, -1},
    {"YCbCr601_8_CbYCr", 0x0218003D, kYCbCr, -1},
    {"YCbCr601_10_CbYCr", 0x02300089, kYCbCr, -1},
    {"YCbCr601_10p_CbYCr", 0x021E008A, kYCbCr, -1},
    {"YCbCr601_12_CbYCr", 0x0230008B, kYCbCr, -1},
    {"YCbCr601_12p_CbYCr", 0x0224008C, kYCbCr, -1},
    {"YCbCr601_411_8_CbYYCrYY", 0x020C003F, kYCbCr | kCapture, -1},
    {"YCbCr601_422_8", 0x0210003E, kYCbCr | kCapture, -1},
    {"YCbCr601_422_8_CbYCrY", 0x02100044, kYCbCr | kCapture, -1},
    {"YCbCr601_422_10", 0x0220008D, kYCbCr, -1},
    {"YCbCr601_422_10_CbYCrY", 0x0220009D, kYCbCr, -1},
    {"YCbCr601_422_10p", 0x0214008E, kYCbCr, -1},
    {"YCbCr601_422_10p_CbYCrY", 0x0214009E, kYCbCr, -1},
    {"YCbCr601_422_12", 0x0220008F, kYCbCr, -1},
    {"YCbCr601_422_12_CbYCrY", 0x0220009F, kYCbCr, -1},
    {"YCbCr601_422_12p", 0x02180090, kYCbCr, -1},
    {"YCbCr601_422_12p_CbYCrY", 0x021800A0, kYCbCr, -1},
    {"YCbCr709_8_CbYCr", 0x02180040, kYCbCr, -1},
    {"YCbCr709_10_CbYCr", 0x02300091, kYCbCr, -1},
    {"YCbCr709_10p_CbYCr", 0x021E0092, kYCbCr, -1},
    {"YCbCr709_12_CbYCr", 0x02300093, kYCbCr, -1},
    {"YCbCr709_12p_CbYCr", 0x02240094, kYCbCr, -1},
    {"YCbCr709_411_8_CbYYCrYY", 0x020C0042, kYCbCr | kCapture, -1},
    {"YCbCr709_422_8", 0x02100041, kYCbCr | kCapture, -1},
    {"YCbCr709_422_8_CbYCrY", 0x02100045, kYCbCr | kCapture, -1},
    {"YCbCr709_422_10", 0x02200095, kYCbCr, -1},
    {"YCbCr709_422_10_CbYCrY", 0x022000A1, kYCbCr, -1},
    {"YCbCr709_422_10p", 0x02140096, kYCbCr, -1},
    {"YCbCr709_422_10p_CbYCrY", 0x021400A2, kYCbCr, -1},
    {"YCbCr709_422_12", 0x02200097, kYCbCr, -1},
    {"YCbCr709_422_12_CbYCrY", 0x022000A3, kYCbCr, -1},
    {"YCbCr709_422_12p", 0x02180098, kYCbCr, -1},
    {"YCbCr709_422_12p_CbYCrY", 0x021800A4, kYCbCr, -1},
    {"YCbCr2020_8_CbYCr", 0x021800F4, kYCbCr, -1},
    {"YCbCr2020_10_CbYCr", 0x023000F5, kYCbCr, -1},
    {"YCbCr2020_10p_CbYCr", 0x021E00F6, kYCbCr, -1},
    {"YCbCr2020_12_CbYCr", 0x023000F7, kYCbCr, -1},
    {"YCbCr2020_12p_CbYCr", 0x022400F8, kYCbCr, -1},
    {"YCbCr2020_411_8_CbYYCrYY", 0x020C00F9, kYCbCr | kCapture, -1},
    {"YCbCr2020_422_8", 0x021000FA, kYCbCr | kCapture, -1},
    {"YCbCr2020_422_8_CbYCrY", 0x021000FB, kYCbCr | kCapture, -1},
    {"YCbCr2020_422_10", 0x022000FC, kYCbCr, -1},
    {"YCbCr2020_422_10_CbYCrY", 0x022000FD, kYCbCr, -1},
    {"YCbCr2020_422_10p", 0x021400FE, kYCbCr, -1},
    {"YCbCr2020_422_10p_CbYCrY", 0x021400FF, kYCbCr, -1},
    {"YCbCr2020_422_12", 0x02200100, kYCbCr, -1},
    {"YCbCr2020_422_12_CbYCrY", 0x02200101, kYCbCr, -1},
    {"YCbCr2020_422_12p", 0x02180102, kYCbCr, -1},
    {"YCbCr2020_422_12p_CbYCrY", 0x02180103, kYCbCr, -1},
    {"YUV8_UYV", 0x02180020, kYCbCr | kCapture, -1},
    {"YUV411_8_UYYVYY", 0x020C001E, kYCbCr | kCapture, -1},
    {"YUV422_8", 0x02100032, kYCbCr | kCapture, -1},
    {"YUV422_8_UYVY", 0x0210001F, kYCbCr | kCapture, -1},
    {"Mono10Packed", 0x010C0004, kMono, -1},
    {"Mono12Packed", 0x010C0006, kMono | kCapture, -1},
    {"BayerBG10Packed", 0x010C0029, kBayer, 2},
    {"BayerBG12Packed", 0x010C002D, kBayer | kCapture, 2},
    {"BayerGB10Packed", 0x010C0028, kBayer, 3},
    {"BayerGB12Packed", 0x010C002C, kBayer | kCapture, 3},
    {"BayerGR10Packed", 0x010C0026, kBayer, 0},
    {"BayerGR12Packed", 0x010C002A, kBayer | kCapture, 0},
    {"BayerRG10Packed", 0x010C0027, kBayer, 1},
    {"BayerRG12Packed", 0x010C002B, kBayer | kCapture, 1},
    {"RGB10V1Packed", 0x0220001C, kRGB, -1},
    {"RGB12V1Packed", 0x02240034, kRGB, -1},
};

// Older GigE Vision names and the PFNC name whose code they have.
constexpr const char* kOlderNames[][2] = {
    {"BGR8Packed", "BGR8"},
    {"BGR12Packed", "BGR12"},
    {"BGRA8Packed", "BGRa8"},
    {"RGB8Packed", "RGB8"},
    {"RGB8Planar", "RGB8_Planar"},
    {"BGR10V2Packed", "RGB10p32"},
    {"RGB10V2Packed", "RGB10p32"},
    {"RGB10Planar", "RGB10_Planar"},
    {"RGB12Packed", "RGB12"},
    {"RGB12Planar", "RGB12_Planar"},
    {"RGB16Planar", "RGB16_Planar"},
    {"YUV422_YUYVPacked", "YUV422_8"},
    {"YUV422_YUYV_Packed", "YUV422_8"},
    {"YUV422Packed", "YUV422_8_UYVY"},
    {"YUV444Packed", "YUV8_UYV"},
};

// A linear search that returns the first match. The pointer leads into the constant table, so it
// stays valid and nobody frees it. `name` must not be null, since strcmp reads it.
const Format* FindByName(const char* name) {
    for (const Format& f : kFormats)
        if (std::strcmp(f.name, name) == 0)
            return &f;
    return nullptr;
}

// Null means the code is not in kFormats, and callers must test for it because codes arrive from
// outside.
const Format* FindByCode(uint32_t code) {
    for (const Format& f : kFormats)
        if (f.code == code)
            return &f;
    return nullptr;
}

// An unknown code belongs to no class, so the answer is false rather than an error. With several
// bits in `cls`, one match would be enough; the callers here pass a single bit.
bool HasClass(uint32_t code, uint32_t cls) {
    const Format* f = FindByCode(code);
    return f && (f->classes & cls) != 0;
}

// Codes whose driver format the size field does not tell.
struct CodeToDriver {
    // Full code, compared whole; formats that differ only in the low 16 bits, such as Mono10 and
    // Mono12, need rows of their own.
    uint32_t code;
    // An ibpf constant from the driver's header.
    int32_t format;
};
// Searched before the size is looked at, so a row here overrides the size rule. Mono10
// (0x01100003) has size 16 and would otherwise become ibpfMono16; Mono12p (0x010C0047) has size 12
// and would become the unpacked ibpfMono12.
constexpr CodeToDriver kCodeToDriver[] = {
    {0x01100003, ibpfMono10},               // Mono10
    {0x0110000C, ibpfMono10},               // BayerGR10
    {0x0110000D, ibpfMono10},               // BayerRG10
    {0x0110000F, ibpfMono10},               // BayerBG10
    {0x0110000E, ibpfMono10},               // BayerGB10
    {0x01100005, ibpfMono12},               // Mono12
    {0x01100010, ibpfMono12},               // BayerGR12
    {0x01100011, ibpfMono12},               // BayerRG12
    {0x01100013, ibpfMono12},               // BayerBG12
    {0x01100012, ibpfMono12},               // BayerGB12
    {0x01100025, ibpfMono14},               // Mono14
    {0x010C0047, ibpfMono12Packed_V1},      // Mono12p
    {0x010C0057, ibpfMono12Packed_V1},      // BayerGR12p
    {0x010C0059, ibpfMono12Packed_V1},      // BayerRG12p
    {0x010C0053, ibpfMono12Packed_V1},      // BayerBG12p
    {0x010C0055, ibpfMono12Packed_V1},      // BayerGB12p
    {0x010C00D8, ibpfMono12Packed_V1},      // Coord3D_A12p
    {0x010C00D9, ibpfMono12Packed_V1},      // Coord3D_B12p
    {0x010C00DA, ibpfMono12Packed_V1},      // Coord3D_C12p
    {0x010C0006, ibpfMono12Packed_V2},      // Mono12Packed
    {0x010C002A, ibpfMono12Packed_V2},      // BayerGR12Packed
    {0x010C002B, ibpfMono12Packed_V2},      // BayerRG12Packed
    {0x010C002D, ibpfMono12Packed_V2},      // BayerBG12Packed
    {0x010C002C, ibpfMono12Packed_V2},      // BayerGB12Packed
    {0x02100032, ibpfYUV422Packed},         // YUV422_8
    {0x0210003E, ibpfYUV422Packed},         // YCbCr601_422_8
    {0x02100041, ibpfYUV422Packed},         // YCbCr709_422_8
    {0x021000FA, ibpfYUV422Packed},         // YCbCr2020_422_8
    {0x0210001F, ibpfYUV422_UYVYPacked},    // YUV422_8_UYVY
    {0x02100044, ibpfYUV422_UYVYPacked},    // YCbCr601_422_8_CbYCrY
    {0x02100045, ibpfYUV422_UYVYPacked},    // YCbCr709_422_8_CbYCrY
    {0x021000FB, ibpfYUV422_UYVYPacked},    // YCbCr2020_422_8_CbYCrY
    {0x020C001E, ibpfYUV411_UYYVYY_Packed}, // YUV411_8_UYYVYY
    {0x020C005A, ibpfYUV411_UYYVYY_Packed}, // YCbCr411_8
    {0x020C003C, ibpfYUV411_UYYVYY_Packed}, // YCbCr411_8_CbYYCrYY
    {0x020C003F, ibpfYUV411_UYYVYY_Packed}, // YCbCr601_411_8_CbYYCrYY
    {0x020C0042, ibpfYUV411_UYYVYY_Packed}, // YCbCr709_411_8_CbYYCrYY
    {0x020C00F9, ibpfYUV411_UYYVYY_Packed}, // YCbCr2020_411_8_CbYYCrYY
    {0x02180020, ibpfYUV444_UYVPacked},     // YUV8_UYV
    {0x0218005B, ibpfYUV444Packed},         // YCbCr8
    {0x02180014, ibpfBGR888Packed},         // RGB8
    {0x02180021, ibpfRGB888Planar},         // RGB8_Planar
    {0x02300019, ibpfRGB101010Packed},      // BGR10
    {0x0230001A, ibpfRGB121212Packed},      // RGB12
    {0x0230001B, ibpfRGB121212Packed},      // BGR12
    {0x0230004A, ibpfRGB141414Packed},      // BGR14
    {0x0220001D, ibpfBGR101010Packed_V2},   // RGB10p32
};

// The mono formats with a Bayer counterpart per phase: GR, RG, BG, GB, then
// the code for no phase.
struct DriverToCode {
    // An ibpf constant; a format listed here is answered from this table and does not reach the
    // switch in ImageBufferPixelFormatToGenTLPixelFormat.
    int32_t format;
    // Indexed directly by the Bayer parity, so the first four columns must keep the order of bmpGR
    // to bmpGB. Index 4 is the plain mono code.
    uint32_t codes[5];
};
// The mono constants are shared by true mono and raw Bayer images, so the driver format alone does
// not settle the code. For ibpfMono8, parity 1 picks 0x01080009 (BayerRG8) and no phase picks
// 0x01080001 (Mono8).
constexpr DriverToCode kDriverToCode[] = {
    {ibpfMono8, {0x01080008, 0x01080009, 0x0108000B, 0x0108000A, 0x01080001}},           // Bayer..8, Mono8
    {ibpfMono10, {0x0110000C, 0x0110000D, 0x0110000F, 0x0110000E, 0x01100003}},          // Bayer..10, Mono10
    {ibpfMono12, {0x01100010, 0x01100011, 0x01100013, 0x01100012, 0x01100005}},          // Bayer..12, Mono12
    {ibpfMono14, {0x01100109, 0x0110010A, 0x0110010C, 0x0110010B, 0x01100025}},          // Bayer..14, Mono14
    {ibpfMono16, {0x0110002E, 0x0110002F, 0x01100031, 0x01100030, 0x01100007}},          // Bayer..16, Mono16
    {ibpfMono12Packed_V1, {0x010C0057, 0x010C0059, 0x010C0053, 0x010C0055, 0x010C0047}}, // ..12p, Mono12p
    {ibpfMono12Packed_V2, {0x010C002A, 0x010C002B, 0x010C002D, 0x010C002C, 0x010C0006}}, // ..12Packed
};

// Result for driver formats that have neither a row in kDriverToCode nor a case in the switch.
constexpr uint32_t kMono8 = 0x01080001;

} // namespace

// Tries the current names first and the older ones only after that. The codes in kFormats all have
// the top bit clear, so as int32_t they are positive and cannot be mistaken for the -1 of an
// unknown name.
int32_t GenTLPixelFormatFromString(const std::string& name) {
    if (const Format* f = FindByName(name.c_str()))
        return static_cast<int32_t>(f->code);
    // An older name is turned into its current one and looked up again: "BGR8Packed" leads to
    // "BGR8" and so to 0x02180015. The result is dereferenced without a test, so each right-hand
    // name in kOlderNames must exist in kFormats exactly as spelled.
    for (const auto& older : kOlderNames)
        if (name == older[0])
            return static_cast<int32_t>(FindByName(older[1])->code);
    return -1;
}

// -1 covers both an unknown namespace and an unknown name; the caller cannot tell which it was.
int32_t GenTLPixelFormatFromString(uint32_t ns, const std::string& name) {
    return IsKnownNamespace(ns) ? GenTLPixelFormatFromString(name) : -1;
}

// True for packed and unpacked Bayer formats alike, and these do not count as mono: BayerRG8
// answers true here and false in GenTLPixelFormatIsMonoClass.
bool GenTLPixelFormatIsBayer(uint32_t code) {
    return HasClass(code, kBayer);
}
bool GenTLPixelFormatIsBayer(uint32_t ns, uint32_t code) {
    return IsKnownNamespace(ns) && GenTLPixelFormatIsBayer(code);
}
// Covers single-component formats in general, not just the Mono names: R8, Coord3D_A8 and
// Confidence8 are in it too.
bool GenTLPixelFormatIsMonoClass(uint32_t code) {
    return HasClass(code, kMono);
}
// False for an unknown namespace, even when the code itself would be found.
bool GenTLPixelFormatIsMonoClass(uint32_t ns, uint32_t code) {
    return IsKnownNamespace(ns) && GenTLPixelFormatIsMonoClass(code);
}
// Also true for formats with an alpha channel, for the BiColor formats and for three-component
// data such as Coord3D_ABC8. The conversion to a driver format uses this answer to choose how a
// size is read.
bool GenTLPixelFormatIsRGBClass(uint32_t code) {
    return HasClass(code, kRGB);
}
bool GenTLPixelFormatIsRGBClass(uint32_t ns, uint32_t code) {
    return IsKnownNamespace(ns) && GenTLPixelFormatIsRGBClass(code);
}
// The YUV formats are in this class as well, for example YUV422_8.
bool GenTLPixelFormatIsYCbCrClass(uint32_t code) {
    return HasClass(code, kYCbCr);
}
bool GenTLPixelFormatIsYCbCrClass(uint32_t ns, uint32_t code) {
    return IsKnownNamespace(ns) && GenTLPixelFormatIsYCbCrClass(code);
}
// Tells whether the format's row carries kCapture. It is a separate mark, not derived from class
// or size: Mono12p has it, while Mono10p does not.
bool GenTLPixelFormatIsSupportedCaptureFormat(uint32_t code) {
    return HasClass(code, kCapture);
}
// Both the namespace and the mark must fit; a code with kCapture under another namespace is still
// refused.
bool GenTLPixelFormatIsSupportedCaptureFormat(uint32_t ns, uint32_t code) {
    return IsKnownNamespace(ns) && GenTLPixelFormatIsSupportedCaptureFormat(code);
}

// A known format that is not Bayer gives the -1 of its row; only a code missing from kFormats
// gives bmpUndefined here.
int32_t GenTLPixelFormatBayerParity(uint32_t code) {
    const Format* f = FindByCode(code);
    return f ? f->bayerParity : bmpUndefined;
}
// The namespace is tested before the lookup, so the code of an unknown namespace is never matched
// by chance against a Bayer row.
int32_t GenTLPixelFormatBayerParity(uint32_t ns, uint32_t code) {
    return IsKnownNamespace(ns) ? GenTLPixelFormatBayerParity(code) : bmpUndefined;
}

// Three steps in order: an exact row in kCodeToDriver, then the size rule for RGB-class codes,
// then the size rule for the rest. There is no failure value, and ibpfMono8 is the last resort, so
// a caller that must refuse a format has to check it beforehand.
int32_t GenTLPixelFormatToImageBufferPixelFormat(uint32_t code) {
    // Must come first. BGR10 (0x02300019) has size 48 and would leave the RGB switch below as
    // ibpfRGB161616Packed, but its row gives ibpfRGB101010Packed.
    for (const CodeToDriver& entry : kCodeToDriver)
        if (entry.code == code)
            return entry.format;
    // For BGR8, 0x02180015 shifted right by 16 is 0x0218, and the mask leaves 0x18, which is 24.
    // This is the space a pixel takes, not its significant bits: Mono10 holds 16 here.
    const uint32_t bitsPerPixel = (code >> 16) & 0xFF;
    // The class is asked first because one size means different layouts: 32 is ibpfRGBx888Packed
    // for BGRa8 but ibpfMono32 for Coord3D_A32f.
    if (GenTLPixelFormatIsRGBClass(code)) {
        switch (bitsPerPixel) {
        // BGR8 arrives here; RGB8 has the same size but was already answered by its row in
        // kCodeToDriver, which keeps the two channel orders apart.
        case 24:
            return ibpfRGB888Packed;
        case 32:
            return ibpfRGBx888Packed;
        // Reached by 16-bit-per-channel formats such as BGR16, since 3 times 16 is 48.
        case 48:
            return ibpfRGB161616Packed;
        default:
            return ibpfMono8;
        }
    }
    // Takes every code outside the RGB class, including codes that are not in kFormats at all, so
    // an unknown code still gets a format by its size alone.
    switch (bitsPerPixel) {
    // Packed 10-bit codes such as Mono10p (0x010A0046) end here, because their size is 10; the
    // unpacked ones have size 16 and were matched by the table.
    case 10:
        return ibpfMono10;
    case 12:
        return ibpfMono12;
    case 14:
        return ibpfMono14;
    // For 16-bit data without a row of its own, such as Mono16 or BayerRG16. The Bayer phase is
    // lost in the driver format, so a caller that needs it must ask GenTLPixelFormatBayerParity.
    case 16:
        return ibpfMono16;
    case 32:
        return ibpfMono32;
    // Size 8 is handled here, with no case of its own, together with every size not listed.
    default:
        return ibpfMono8;
    }
}

// An unknown namespace gives ibpfMono8, the same value a real Mono8 code gives, so the result does
// not reveal the mismatch.
int32_t GenTLPixelFormatToImageBufferPixelFormat(uint32_t ns, uint32_t code) {
    return IsKnownNamespace(ns) ? GenTLPixelFormatToImageBufferPixelFormat(code) : ibpfMono8;
}

// The parity matters only for formats in kDriverToCode; for those in the switch it is ignored.
uint32_t ImageBufferPixelFormatToGenTLPixelFormat(int32_t format, int32_t bayerParity) {
    // Replaced before the table search so that automatic mode also honours the phase: ibpfAuto
    // with bmpRG gives 0x01080009, BayerRG8.
    if (format == ibpfAuto)
        format = ibpfMono8;
    for (const DriverToCode& entry : kDriverToCode)
        if (entry.format == format)
            return entry.codes[bayerParity >= bmpGR && bayerParity <= bmpGB ? bayerParity : 4];
    // These cases return fixed codes. Several driver formats may share one, so converting to a
    // code and back need not return the format one started with.
    switch (format) {
    case ibpfRGBx888Packed:
        return 0x02200017; // BGRa8
    // The driver's names give the channels in the opposite order to the GenTL names, so
    // ibpfRGB888Packed pairs with BGR8 and ibpfBGR888Packed with RGB8. The other direction uses
    // the same pairing, so both survive a round trip.
    case ibpfRGB888Packed:
        return 0x02180015; // BGR8
    case ibpfBGR888Packed:
        return 0x02180014; // RGB8
    // The fourth plane has no counterpart among the codes used here; converting 0x02180021 back
    // gives ibpfRGB888Planar for both.
    case ibpfRGBx888Planar:
    case ibpfRGB888Planar:
        return 0x02180021; // RGB8_Planar
    case ibpfRGB101010Packed:
        return 0x02300019; // BGR10
    case ibpfRGB121212Packed:
        return 0x0230001B; // BGR12
    case ibpfRGB141414Packed:
        return 0x0230004A; // BGR14
    case ibpfRGB161616Packed:
        return 0x0230004B; // BGR16
    // Matches the RGB10p32 row of kCodeToDriver, so this format converts back to itself.
    case ibpfBGR101010Packed_V2:
        return 0x0220001D; // RGB10p32
    case ibpfYUV422Packed:
        return 0x0210003B; // YCbCr422_8
    case ibpfYUV422_UYVYPacked:
        return 0x0210001F; // YUV422_8_UYVY
    case ibpfYUV444_UYVPacked:
        return 0x02180020; // YUV8_UYV
    case ibpfYUV444Packed:
        return 0x0218005B; // YCbCr8
    // An unlisted format is not reported as an error; the caller receives the Mono8 code.
    default:
        return kMono8;
    }
}

// Returns 0 for an unknown namespace. No row of kFormats has that code, so here, unlike in the
// conversion to a driver format, the caller can recognise the refusal.
uint32_t ImageBufferPixelFormatToGenTLPixelFormat(uint32_t ns, int32_t format, int32_t bayerParity) {
    return IsKnownNamespace(ns) ? ImageBufferPixelFormatToGenTLPixelFormat(format, bayerParity) : 0;
}

} // namespace zk
