/*
 * Computes lookup tables from a gamma curve or from value pairs, and imports table data from a
 * text file into the property store. Both calculations take the table size and the output limit
 * from the bit depths packed in the mapping, and pass every computed entry through Clamped. They
 * report bad input by exception, while ImportLUTFile logs an Ezk and returns its code. The import
 * reads and checks all the lines it needs before it writes any property, and tries to restore the
 * old values if a write fails. Nothing is kept here between calls.
 */
#include "imageproc/LUTCalculation.h"

#include "driver/EDriver.h"
#include "filters/FltBase.h"
#include "foundation/FormatString.h"
#include "foundation/LogMsgWriter.h"
#include "foundation/LogText.h"
#include "foundation/PropertyAccess.h"
#include "foundation/StringUtilities.h"
#include "ipp/ipp.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>

namespace zk {
namespace {

constexpr char kImport[] = "zk::CImageProcFuncLUT::FileImport";
constexpr char kInterpolated[] = "zk::CImageProcFuncLUT::CalculateInterpolatedLUT";

constexpr int32_t kModeInterpolated = 0;
constexpr int32_t kModeDirect = 2;
constexpr int32_t kErrorNoImport = -2136;
constexpr int32_t kErrorFileName = -2112;
constexpr int32_t kErrorOpen = -2129;
constexpr int32_t kErrorLine = -2035;

// The lower limit makes the highest input at least 1, so divisions by it are never by zero. The
// upper limit keeps a table at 65536 entries or fewer, whose indexes fit the 16-bit pixels used in
// FillCubic.
int Bits(int bits, const char* which) {
    if (bits < 1 || bits > 16)
        throw EInternalError(
            FormatString("A LUT's %s bit depth must lie between 1 and 16, not %d", which, bits));
    return bits;
}

// Truncated toward zero and limited to 0 ... maxOut (NaN gives 0).
int32_t Clamped(double value, int64_t maxOut) {
    // Written as a negated comparison so that NaN, for which every comparison is false, also ends
    // here.
    if (!(value > 0.0))
        return 0;
    // The limit is tested while the value is still a double, because casting a huge or infinite
    // double to int32_t is undefined. With maxOut 255, 12.9 gives 12 and 300.5 gives 255.
    const double t = std::trunc(value);
    return t >= static_cast<double>(maxOut) ? static_cast<int32_t>(maxOut) : static_cast<int32_t>(t);
}

// The identity scaled to the output depth for the entries from..maxIn.
void FillScaledIdentity(std::vector<int32_t>& table, int64_t from, int64_t maxIn, int64_t maxOut) {
    // From 8 to 10 bits the scale is 1023 / 255, about 4.012, so entry 100 becomes 401.
    const double scale = static_cast<double>(maxOut) / static_cast<double>(maxIn);
    // A start of maxIn + 1 writes nothing, which is how a table that is already full passes
    // through.
    for (int64_t x = std::max<int64_t>(from, 0); x <= maxIn; ++x)
        table[static_cast<size_t>(x)] = Clamped(static_cast<double>(x) * scale, maxOut);
}

void CheckIpp(IppStatus status, const char* call) {
    // IPP warnings are nonzero as well, so they raise the exception just like errors.
    if (status != ippStsNoErr)
        CFltBase::RaiseInternalExceptionWithCode(kInterpolated, status, std::string("(") + call + ")");
}

// The cubic curve through the pairs over the entries In[0] ... In[last - 1];
// In[last] takes its own output value. Levels outside the pairs keep what
// the table holds.
void FillCubic(std::vector<int32_t>& table, const std::vector<int32_t>& in, const std::vector<int32_t>& out,
               int64_t maxIn, int64_t maxOut) {
    // The caller passes at least two pairs, both lists equally long and the inputs already limited
    // to 0 ... maxIn; the indexing below depends on it.
    const int levels = static_cast<int>(in.size());
    std::vector<Ipp32s> values(out.size());
    for (size_t k = 0; k < out.size(); ++k)
        values[k] = out[k] * 4; // two bits of fraction
    const IppiSize row{static_cast<int>(maxIn + 1), 1};
    std::vector<Ipp16u> pixels(static_cast<size_t>(maxIn + 1));
    // Each pixel holds its own index, so running the row through the IPP table yields the curve's
    // value for every possible input.
    for (int64_t x = 0; x <= maxIn; ++x)
        pixels[static_cast<size_t>(x)] = static_cast<Ipp16u>(x);
    int levelCount[1] = {levels};
    int size = 0;
    // IPP asks for three steps in this order: query the size, initialise the spec in memory of
    // that size, then apply it.
    CheckIpp(ippiLUT_GetSize(ippCubic, ipp16u, ippC1, row, levelCount, &size), "ippiLUT_GetSize");
    // The deleter frees the spec with ippFree, also when one of the checks below throws.
    std::unique_ptr<void, void (*)(void*)> memory(ippMalloc(size), &ippFree);
    if (!memory)
        CheckIpp(ippStsNullPtrErr, "ippMalloc");
    auto* spec = static_cast<IppiLUT_Spec*>(memory.get());
    const Ipp32s* valueRows[1] = {values.data()};
    const Ipp32s* levelRows[1] = {in.data()};
    CheckIpp(ippiLUT_Init_16u(ippCubic, ippC1, row, valueRows, levelRows, levelCount, spec),
             "ippiLUT_Init_16u");
    CheckIpp(ippiLUT_16u_C1IR(pixels.data(), static_cast<int>(pixels.size() * sizeof(Ipp16u)), row, spec),
             "ippiLUT_16u_C1IR");
    const int64_t first = in.front();
    const int64_t last = in.back();
    // The shift drops the two fraction bits again: an output of 100 went in as 400 and comes back
    // as 100. Nothing is copied if the first input is not below the last.
    for (int64_t x = first; x < last; ++x)
        table[static_cast<size_t>(x)] =
            Clamped(static_cast<double>(pixels[static_cast<size_t>(x)] >> 2), maxOut);
    table[static_cast<size_t>(last)] = Clamped(static_cast<double>(out.back()), maxOut);
}

// An integer value of a CSV line: optional blanks, a sign and decimal digits.
bool ParseValue(const std::string& text, int32_t& value) {
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtol sets errno on a range error but never clears it, so an old ERANGE would reject a good
    // number.
    errno = 0;
    const long parsed = std::strtol(begin, &end, 10);
    // No digits leave end at begin. The INT32 limits matter where long has 64 bits and strtol
    // accepts more than the table can hold.
    if (end == begin || errno == ERANGE || parsed < INT32_MIN || parsed > INT32_MAX)
        return false;
    while (*end == ' ' || *end == '\t')
        ++end;
    // Anything left after the blanks rejects the whole text: "12 " is accepted, "12x" and "1.5"
    // are not.
    if (*end != '\0')
        return false;
    value = static_cast<int32_t>(parsed);
    return true;
}

// The values a LUT held before the import, written back after a failed write.
struct Snapshot {
    // Count, in and out are filled for the interpolated mode, direct for the direct mode.
    int32_t count = 0;
    std::vector<int32_t> in, out, direct;
};

} // namespace

// The upper 16 bits hold the input depth and the lower 16 the output depth: 0x000A0008 maps 10
// bits to 8. A depth outside 1 ... 16 throws.
int LUTInputBits(uint32_t mapping) {
    return Bits(static_cast<int>(mapping >> 16), "input");
}

int LUTOutputBits(uint32_t mapping) {
    return Bits(static_cast<int>(mapping & 0xFFFFu), "output");
}

void CalculateGammaLUT(std::vector<int32_t>& table, uint32_t mapping, const LUTGammaSettings& s) {
    // With 10 input bits maxIn is 1023 and the table gets 1024 entries.
    const int64_t maxIn = (int64_t{1} << LUTInputBits(mapping)) - 1;
    const int64_t maxOut = (int64_t{1} << LUTOutputBits(mapping)) - 1;
    table.resize(static_cast<size_t>(maxIn + 1));
    // The inverter applies the reciprocal exponent, for example 0.5 for a gamma of 2.
    const double e = s.inverter ? 1.0 / s.gamma : s.gamma;
    // From 8 to 8 bits with exponent 0.5 and alpha 0, x = 64 gives 0.50098 * 255 = 127.7,
    // truncated to 127. A positive alpha pushes the dark end below zero, which Clamped turns into
    // 0.
    const auto gamma = [&](int64_t x) {
        return std::trunc(
            ((std::pow(static_cast<double>(x) / static_cast<double>(maxIn), e) * (1.0 + s.alpha)) - s.alpha) *
            static_cast<double>(maxOut));
    };
    int64_t from = 0;
    if (s.mode == lgmLinearStart) {
        // A threshold beyond the table (kept from a wider mapping) ends the
        // line at the last entry.
        const int64_t t = std::clamp<int64_t>(s.threshold, 0, maxIn);
        // A threshold of 0 has no line, and the test also avoids dividing by zero; the curve then
        // fills the whole table.
        if (t > 0) {
            // The line runs from 0 to the curve's truncated value at t. With the numbers above and
            // t = 64 the slope is 127 / 64, so entry 32 becomes 63 and the curve carries on with
            // 127 at entry 64.
            const double slope = gamma(t) / static_cast<double>(t);
            for (int64_t x = 0; x < t; ++x)
                table[static_cast<size_t>(x)] = Clamped(static_cast<double>(x) * slope, maxOut);
        }
        from = t;
    } else if (s.mode != lgmStandard) {
        // An unknown mode computes nothing: the table has its new size, but entries it held before
        // stay as they were.
        return;
    }
    for (int64_t x = from; x <= maxIn; ++x)
        table[static_cast<size_t>(x)] = Clamped(gamma(x), maxOut);
}

void CalculateInterpolatedLUT(std::vector<int32_t>& table, uint32_t mapping, int32_t interpolation,
                              int64_t count, const std::vector<int32_t>& inValues,
                              const std::vector<int32_t>& outValues) {
    const int64_t maxIn = (int64_t{1} << LUTInputBits(mapping)) - 1;
    const int64_t maxOut = (int64_t{1} << LUTOutputBits(mapping)) - 1;
    table.resize(static_cast<size_t>(maxIn + 1));
    // Only pairs both lists hold, with inputs inside the table.
    const size_t pairs = static_cast<size_t>(
        std::clamp<int64_t>(count, 0, static_cast<int64_t>(std::min(inValues.size(), outValues.size()))));
    std::vector<int32_t> in(inValues.begin(), inValues.begin() + static_cast<std::ptrdiff_t>(pairs));
    const std::vector<int32_t> out(outValues.begin(), outValues.begin() + static_cast<std::ptrdiff_t>(pairs));
    // After a change to an 8-bit input, for example, an input of 4095 becomes 255. Several inputs
    // can end up equal this way, which the linear branch has to cope with.
    for (int32_t& v : in)
        v = static_cast<int32_t>(std::clamp<int64_t>(v, 0, maxIn));

    const double scale = static_cast<double>(maxOut) / static_cast<double>(maxIn);
    // The next entry to write. It only moves forward, so an input lower than its predecessor
    // writes nothing and no entry before p is touched again. Without pairs it stays 0 and the
    // scaled identity fills the whole table.
    int64_t p = 0;
    if (!in.empty()) {
        for (int64_t x = 0; x < in[0]; ++x)
            table[static_cast<size_t>(x)] = Clamped(static_cast<double>(x) * scale, maxOut);
        p = in[0];
    }
    const size_t c = in.size();
    if (interpolation == liThreshold) {
        // Each output holds from its own input up to the next one: pairs (10, 5), (20, 50), (30,
        // 90) give 5 for 10 ... 19 and 50 for 20 ... 29. From the last input on, the scaled
        // identity at the end takes over.
        for (size_t k = 1; k < c; ++k)
            for (; p < in[k]; ++p)
                table[static_cast<size_t>(p)] = Clamped(out[k - 1], maxOut);
    } else if (interpolation == liLinear) {
        for (size_t k = 1; k < c; ++k) {
            // A segment stops before its right-hand input, which belongs to the next segment; the
            // last one has no successor and includes it.
            const int64_t end = k == c - 1 ? int64_t{in[k]} + 1 : int64_t{in[k]};
            // Equal inputs would divide by zero in the slope. In the middle of the list, the next
            // segment starts at this input with the later pair's output.
            if (in[k] == in[k - 1]) {
                // No width: no line, only the last pair's own value.
                if (k == c - 1 && p == in[k])
                    table[static_cast<size_t>(p++)] = Clamped(out[k], maxOut);
                continue;
            }
            // For the pairs (10, 20) and (20, 70) the slope is 5 and the offset 70 - 20 * 5 = -30,
            // so entry 12 becomes 30.
            const double slope =
                static_cast<double>(out[k] - out[k - 1]) / static_cast<double>(in[k] - in[k - 1]);
            const double offset = static_cast<double>(out[k]) - static_cast<double>(in[k]) * slope;
            for (; p < end; ++p)
                table[static_cast<size_t>(p)] = Clamped(static_cast<double>(p) * slope + offset, maxOut);
        }
    } else if (interpolation == liCubic) {
        // Fills everything from the first input on beforehand, because FillCubic overwrites only
        // the entries between the first and last input. With a single pair the identity is all
        // there is.
        FillScaledIdentity(table, p, maxIn, maxOut);
        if (c >= 2)
            FillCubic(table, in, out, maxIn, maxOut);
        return;
    }
    // Completes the table above the last entry written, and is the whole result from the first
    // input on for an unknown interpolation value.
    FillScaledIdentity(table, p, maxIn, maxOut);
}

int32_t ImportLUTFile(LogMsgWriter* log, const LUTFileImport& t) {
    // A null log only silences the messages; the return codes stay the same.
    auto error = [log](const std::string& text) {
        if (log)
            log->writeError("%s", text.c_str());
    };
    try {
        size_t capacity = 0;
        size_t needed = 0;
        if (t.mode == kModeInterpolated) {
            // Reads the count at ZKPROP_INDEX_MAX, not its current value, so an import can hold
            // more pairs than the LUT does now. The max keeps a negative number from becoming a
            // huge size_t.
            capacity = static_cast<size_t>(std::max(0, ReadIntProperty(t.valueCount, ZKPROP_INDEX_MAX)));
            needed = 2;
        } else if (t.mode == kModeDirect) {
            std::vector<int32_t> direct;
            CPropertyAccess::ReadIntVector(t.directValues, direct);
            // A direct import takes at most as many values as the list holds at present.
            capacity = direct.size();
            needed = 1;
        } else {
            error(FormatString("%s: ERROR! LUT mode %s does not support file imports.\n", kImport,
                               EscapeXMLAttribute(t.modeText).c_str()));
            return kErrorNoImport;
        }
        if (t.fileName.empty()) {
            error(FormatString("%s: ERROR! Not input file name specified.\n", kImport));
            return kErrorFileName;
        }
        // A wrong extension is remembered, not returned at once, so the file is still opened and
        // parsed and those errors are logged too. A failed open returns its own code instead.
        int32_t result = 0;
        if (t.fileName.size() < 4 || !EndsWith(t.fileName, ".csv")) {
            error(FormatString("%s: ERROR! Invalid file type. Supported file extensions: %s.\n", kImport,
                               ".csv"));
            result = kErrorFileName;
        }
        std::ifstream file(t.fileName, std::ios::binary);
        if (!file) {
            error(FormatString("%s: ERROR! Failed to open file %s.\n", kImport,
                               EscapeXMLAttribute(t.fileName).c_str()));
            return kErrorOpen;
        }
        std::vector<int32_t> first, second;
        std::string line;
        std::vector<std::string> tokens;
        // Capacity is tested first, so no line beyond it is read or checked. A capacity of 0 ends
        // as a file without values.
        while (first.size() < capacity && std::getline(file, line)) {
            // The file is opened in binary mode, so the carriage return of a CR LF line end may
            // still be there.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (Tokenize(line, ",;", tokens) == 0)
                continue;
            // Blanks around a value are no value of their own.
            tokens.erase(std::remove_if(tokens.begin(), tokens.end(),
                                        [](const std::string& s) {
                                            return s.find_first_not_of(" \t") == std::string::npos;
                                        }),
                         tokens.end());
            if (tokens.empty())
                continue;
            const char* fault = nullptr;
            int32_t a = 0, b = 0;
            // Surplus values are ignored: "12;34;56" gives the pair 12 and 34 in interpolated mode
            // and just 12 in direct mode.
            if (tokens.size() < needed)
                fault = "not enough data";
            else if (!ParseValue(tokens[0], a) || (needed == 2 && !ParseValue(tokens[1], b)))
                fault = "not a number";
            if (fault) {
                error(FormatString(
                    "%s: ERROR while importing LUT file: Strange line in file detected: %s(%s)\n", kImport,
                    EscapeXMLAttribute(line).c_str(), fault));
                return result != 0 ? result : kErrorLine;
            }
            // Both values were parsed before either is stored, so in interpolated mode the two
            // lists stay equally long and one count serves both.
            first.push_back(a);
            if (needed == 2)
                second.push_back(b);
        }
        // Nothing has been written so far, so each return up to here leaves the LUT unchanged.
        if (result != 0)
            return result;
        if (first.empty()) {
            error(FormatString("%s: ERROR while importing LUT file: The file %s holds no values.\n", kImport,
                               EscapeXMLAttribute(t.fileName).c_str()));
            return kErrorLine;
        }

        // Has to be read before the first write below, or there would be nothing to go back to.
        Snapshot before;
        if (t.mode == kModeInterpolated) {
            before.count = ReadIntProperty(t.valueCount);
            CPropertyAccess::ReadIntVector(t.inputValues, before.in);
            CPropertyAccess::ReadIntVector(t.outputValues, before.out);
        } else {
            CPropertyAccess::ReadIntVector(t.directValues, before.direct);
        }
        try {
            if (t.mode == kModeInterpolated) {
                const auto n = static_cast<int32_t>(first.size());
                WriteIntProperty(t.valueCount, n);
                // The count's handler gives both lists that many values; done
                // here too, so the values fit whether it ran or not.
                CPropertyAccess::SetValueCount(t.inputValues, n);
                CPropertyAccess::SetValueCount(t.outputValues, n);
                CPropertyAccess::WriteIntVector(t.inputValues, first);
                CPropertyAccess::WriteIntVector(t.outputValues, second);
            } else {
                CPropertyAccess::WriteIntVector(t.directValues, first);
            }
        } catch (...) {
            // All or nothing: what was written goes back.
            try {
                if (t.mode == kModeInterpolated) {
                    WriteIntProperty(t.valueCount, before.count);
                    // The sizes come from the saved lists, not from the saved count, and are set
                    // after the count because its handler resizes both lists.
                    CPropertyAccess::SetValueCount(t.inputValues, static_cast<int64_t>(before.in.size()));
                    CPropertyAccess::SetValueCount(t.outputValues, static_cast<int64_t>(before.out.size()));
                    CPropertyAccess::WriteIntVector(t.inputValues, before.in);
                    CPropertyAccess::WriteIntVector(t.outputValues, before.out);
                } else {
                    CPropertyAccess::WriteIntVector(t.directValues, before.direct);
                }
            } catch (...) {
            }
            // A failure while restoring is swallowed above, so the caller learns of the write
            // error that started it.
            throw;
        }
        return 0;
    } catch (const Ezk& e) {
        // Only Ezk becomes a return code; other exceptions, such as std::bad_alloc, pass on to the
        // caller.
        error(FormatString("%s: ERROR while importing LUT file(exception: %s(%d))\n", kImport,
                           EscapeXMLAttribute(e.getMessage()).c_str(), e.getErrorCode()));
        return e.getErrorCode();
    }
}

} // namespace zk
