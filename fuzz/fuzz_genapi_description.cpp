// A description file from a device: the text itself, or a zip archive when the
// data starts as one. Loading may refuse it with a GenICam exception; a node
// map that loads has every feature read once over a zero-filled memory port.
#include <cstddef>
#include <cstdint>
#include <string>

#include "genapi/GenApi.h"
#include "genapi/MemoryPort.h"

namespace {

void ReadEveryFeature(GenApi::CNodeMapRef& map) {
    GenApi::NodeList_t nodes;
    map._GetNodes(nodes);
    for (GenApi::INode* node : nodes) {
        try {
            if (!GenApi::IsReadable(node->GetAccessMode()))
                continue;
            GenApi::CValuePtr value = node;
            if (value.IsValid())
                value->ToString();
            GenApi::CIntegerPtr integer = node;
            if (integer.IsValid()) {
                integer->GetMin();
                integer->GetMax();
                integer->GetInc();
            }
            GenApi::CFloatPtr floating = node;
            if (floating.IsValid()) {
                floating->GetMin();
                floating->GetMax();
            }
        } catch (const GenICam::GenericException&) {
            // A refused read is a sound answer to a broken file.
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const bool zipped = size >= 4 && data[0] == 'P' && data[1] == 'K' && data[2] == 3 && data[3] == 4;
    try {
        GenApi::CNodeMapRef map("Device");
        if (zipped)
            map._LoadXMLFromZIPData(data, size);
        else
            map._LoadXMLFromString(std::string(reinterpret_cast<const char*>(data), size));
        zk::genapi::CMemoryPort port;
        map._Connect(&port, "Device");
        ReadEveryFeature(map);
    } catch (const GenICam::GenericException&) {
        // Refused with a message: what a broken file must get.
    }
    return 0;
}
