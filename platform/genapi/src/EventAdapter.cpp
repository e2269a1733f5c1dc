#include "genapi/EventAdapter.h"

#include "NodeMap.h"
#include "PortNode.h"
#include "genapi/GCException.h"
#include "genapi/Synch.h"

namespace GenApi_3_1 {

CEventAdapterGeneric::CEventAdapterGeneric(INodeMap* pNodeMap) {
    if (pNodeMap)
        AttachNodeMap(pNodeMap);
}

CEventAdapterGeneric::~CEventAdapterGeneric() = default;

void CEventAdapterGeneric::AttachNodeMap(INodeMap* pNodeMap) {
    if (!detail::Engine(pNodeMap))
        throw LOGICAL_ERROR_EXCEPTION("The event adapter is given no node map of this engine");
    m_pNodeMap = pNodeMap;
}

void CEventAdapterGeneric::DetachNodeMap() {
    m_pNodeMap = nullptr;
}

bool CEventAdapterGeneric::DeliverMessage(const uint8_t msg[], uint32_t numBytes, const gcstring& EventID) {
    uint64_t id = 0;
    if (!detail::ParseHexId(EventID, id))
        throw INVALID_ARGUMENT_EXCEPTION("Event id '%s' is not hexadecimal", EventID.c_str());
    return DeliverMessage(msg, numBytes, id);
}

bool CEventAdapterGeneric::DeliverMessage(const uint8_t msg[], uint32_t numBytes, uint64_t EventID) {
    if (!m_pNodeMap)
        throw LOGICAL_ERROR_EXCEPTION("The event adapter has no node map");
    if (!msg && numBytes > 0)
        throw INVALID_ARGUMENT_EXCEPTION("The event data is missing");
    detail::CNodeMapImpl& map = *detail::Engine(m_pNodeMap);
    GenICam::AutoLock lock(map.MapLock());
    bool delivered = false;
    for (detail::CPortNode* port : map.m_Ports) {
        uint64_t id = 0;
        if (port->IsEventPort() && detail::ParseHexId(port->GetEventID(), id) && id == EventID) {
            port->DeliverEvent(msg, numBytes);
            delivered = true;
        }
    }
    return delivered;
}

} // namespace GenApi_3_1
