// Access to a device's register space: the only way a node map reaches hardware.
//
// The owner of the transport implements it and connects it to the node map
// (INodeMap::Connect). Any exception it throws reaches the node map's caller
// unchanged.
#pragma once

#include "genapi/IBase.h"

namespace GenApi_3_1 {

struct IPort : virtual public IBase {
    virtual void Read(void* pBuffer, int64_t Address, int64_t Length) = 0;
    virtual void Write(const void* pBuffer, int64_t Address, int64_t Length) = 0;
};

} // namespace GenApi_3_1
