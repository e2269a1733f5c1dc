// The generic event adapter: delivers a device event's data to the event
// ports (Port nodes with an EventID) of a node map.
//
// The event features over a port read from the data of the last event with
// the port's id; delivery counts as a change of the port, so their caches are
// dropped and their callbacks fire. Reads outside the delivered data are
// refused with an AccessException.
#pragma once

#include <cstdint>

#include "genapi/GCTypes.h"

namespace GenApi_3_1 {

struct INodeMap;

class CEventAdapterGeneric {
public:
    explicit CEventAdapterGeneric(INodeMap* pNodeMap = nullptr);
    ~CEventAdapterGeneric();
    CEventAdapterGeneric(const CEventAdapterGeneric&) = delete;
    CEventAdapterGeneric& operator=(const CEventAdapterGeneric&) = delete;

    void AttachNodeMap(INodeMap* pNodeMap);
    void DetachNodeMap();

    // EventID: the id as hex digits, with or without "0x" (GenTL's
    // EVENT_DATA_ID text). Returns false when no event port has the id; a text
    // that is no hex id raises an InvalidArgumentException.
    bool DeliverMessage(const uint8_t msg[], uint32_t numBytes, const gcstring& EventID);
    bool DeliverMessage(const uint8_t msg[], uint32_t numBytes, uint64_t EventID);

private:
    INodeMap* m_pNodeMap = nullptr;
};

} // namespace GenApi_3_1
