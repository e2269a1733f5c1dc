// A node map: the nodes of one description file, reached by name.
#pragma once

#include "genapi/Types.h"

namespace GenICam_3_1 {
class CLock;
}

namespace GenApi_3_1 {

struct IPort;

struct INodeMap {
    virtual ~INodeMap() = default;
    virtual void GetNodes(NodeList_t& Nodes) const = 0;
    // Null when no node has that name ("Std::" and "Cust::" prefixes are accepted).
    virtual INode* GetNode(const gcstring& Name) const = 0;
    // Drops every cache; every node counts as changed.
    virtual void InvalidateNodes() const = 0;
    // Connects the port to the Port node of that name; false when there is none.
    virtual bool Connect(IPort* pPort, const gcstring& PortName) const = 0;
    // Connects the port to the port node "Device".
    virtual bool Connect(IPort* pPort) const = 0;
    virtual gcstring GetDeviceName() const = 0;
    // Advances the polling clocks by ElapsedTime milliseconds; nodes whose polling
    // time has elapsed count as changed.
    virtual void Poll(int64_t ElapsedTime) = 0;
    virtual GenICam::CLock& GetLock() const = 0;
    virtual uint64_t GetNumNodes() const = 0;
};

} // namespace GenApi_3_1
