// The tables of the LUT step and the import of a LUT's values from a file.
//
// A mapping value holds the input bit depth i in its upper and the output
// bit depth o in its lower 16 bits ("12To10" is 0xC000A); its table has 2^i
// entries with values from 0 to 2^o - 1. The computations resize the table
// to 2^i entries (entries that existed keep their content until they are
// overwritten, new ones are 0) and then fill it. Every floating-point result
// is truncated toward zero and limited to the output range.
//
// Inputs that come from a setting are bounded here, whatever the property's
// limits allowed when they were written: a gamma threshold and input values
// beyond the input maximum are taken as the maximum, and at most as many
// pairs are read as both value lists hold.
//
// The arithmetic is built without contraction of multiply and add, so the
// truncated results do not depend on the machine's fused instructions.
//
// Thread safety: the computations are pure; the import writes the
// properties it is given through the store, which locks them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zk {

class LogMsgWriter;

// Throws EInternalError for depths outside 1 ... 16.
int LUTInputBits(uint32_t mapping);
int LUTOutputBits(uint32_t mapping);

enum TLUTGammaMode : int32_t { lgmStandard = 0, lgmLinearStart = 1 };

struct LUTGammaSettings {
    double gamma = 1.0;         // "Gamma"
    double alpha = 0.0;         // "GammaAlpha"
    int32_t mode = lgmStandard; // "GammaMode"
    int32_t threshold = 0;      // "GammaStartThreshold" (LinearStart)
    bool inverter = false;      // "GammaInverter": the exponent is 1 / gamma
};

// entry(x) = ((x / maxIn)^e * (1 + alpha) - alpha) * maxOut; in LinearStart
// mode the entries below the threshold t lie on the line from 0 to entry(t).
// Another mode leaves the table as resized.
void CalculateGammaLUT(std::vector<int32_t>& table, uint32_t mapping, const LUTGammaSettings& settings);

enum TLUTInterpolation : int32_t { liThreshold = 0, liLinear = 1, liCubic = 2 };

// The curve through the pairs (in[k], out[k]) of the first `count` values,
// by threshold steps, straight lines or a cubic through the pairs; outside
// the pairs' range the identity scaled to the output depth. Another mode
// writes only the scaled identity. Throws EImageProcessing when the cubic
// interpolation fails.
void CalculateInterpolatedLUT(std::vector<int32_t>& table, uint32_t mapping, int32_t interpolation,
                              int64_t count, const std::vector<int32_t>& in, const std::vector<int32_t>& out);

// What "Import@i" of a LUT works on: the "LUTMode" of its step (0
// Interpolated, 2 Direct) with its text, "FileName", and the LUT's
// properties "ValueCount", "InputValues", "OutputValues" and "DirectValues".
struct LUTFileImport {
    int32_t mode = 0;
    std::string modeText;
    std::string fileName;
    uint32_t valueCount = 0xFFFFFFFFu;
    uint32_t inputValues = 0xFFFFFFFFu;
    uint32_t outputValues = 0xFFFFFFFFu;
    uint32_t directValues = 0xFFFFFFFFu;
};

// Reads a ".csv" file of one value (Direct) or two values (Interpolated) a
// line, separated by ',' or ';', and writes them to the LUT: all of them or,
// after any failure, none. Lines beyond the LUT's capacity are not read.
// Returns 0, -2136 for a mode without imports, -2112 for no name or a name
// without the ".csv" extension, -2129 when the file cannot be opened, -2035
// for a line without enough values or with a value that is no integer and
// for a file without values, or
// the code of a store error. File names and lines are logged escaped.
int32_t ImportLUTFile(LogMsgWriter* log, const LUTFileImport& target);

} // namespace zk
