// Writes the GenICam description file (GenApi schema 1.1) of a feature
// table: every present row becomes its value node and, for register-backed
// rows, the register node it reads ("<name>Reg"), in the element order the
// schema prescribes for each node type.
#pragma once

#include "FeatureTable.h"

#include <cstdint>
#include <functional>
#include <string>

namespace zksim {

struct DescriptionHeader {
    std::string modelName;  // made a valid node name when it is not one
    std::string vendorName; // likewise
    std::string toolTip;
    std::string standardNameSpace = "None"; // None, GEV, USB, ...
    uint32_t fileMajor = 1, fileMinor = 0, fileSubMinor = 0;
    bool bigEndian = false;          // byte order of the registers
    std::string portName = "Device"; // the Port node the registers go through
};

class DescriptionWriter {
public:
    // `currentValue` gives a row's present value; it stands in for rows a
    // formula needs that have been removed from the description.
    using ValueOf = std::function<int64_t(const FeatureDef&)>;

    DescriptionWriter(const FeatureTable& table, DescriptionHeader header, ValueOf currentValue);
    std::string Write() const;

    // Text that is a valid node name (letters, digits, '_', starting with a letter).
    static std::string NodeName(const std::string& text);

private:
    class Emitter;

    const FeatureTable& table_;
    DescriptionHeader header_;
    ValueOf currentValue_;
};

} // namespace zksim
