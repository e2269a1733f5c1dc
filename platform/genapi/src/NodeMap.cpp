/*
 * Keeps the nodes of one device description, finds them by name and spreads the effect of a
 * change. NotifyChanged drops the caches of a node and of its direct and indirect dependents, and
 * queues those with callbacks in m_Pending. Queued callbacks do not run at once: when the
 * outermost holder releases the map lock, CMapLock::Unlock hands over to ReleaseAndFire, which
 * runs them.
 */
#include "NodeMap.h"

#include <algorithm>
#include <unordered_set>

#include "Node.h"
#include "Nodes.h"

namespace GenApi_3_1::detail {

using GenICam::AutoLock;

CNodeMapImpl* Engine(INodeMap* map) {
    return dynamic_cast<CNodeMapImpl*>(map);
}

CNodeMapImpl::CNodeMapImpl(std::string deviceName)
    : m_DeviceName(std::move(deviceName))
    , m_Lock(*this) {}

CNodeMapImpl::~CNodeMapImpl() {
    // Callbacks hold the client's objects; they go before the nodes they name.
    for (auto& node : m_Nodes)
        node->m_Callbacks.clear();
}

// Lists a node if its name leads back to it, so unnamed nodes and later ones with a name already
// taken are left out.
void CNodeMapImpl::GetNodes(NodeList_t& Nodes) const {
    Nodes.clear();
    Nodes.reserve(m_ByName.size());
    for (const auto& node : m_Nodes)
        if (!node->Name().empty() && Find(node->Name()) == node.get())
            Nodes.push_back(node.get());
}

// At most one prefix is removed: "Std::Gain" and "Cust::Gain" both look up "Gain".
INode* CNodeMapImpl::GetNode(const gcstring& Name) const {
    std::string_view name = Name;
    if (name.substr(0, 5) == "Std::")
        name.remove_prefix(5);
    else if (name.substr(0, 6) == "Cust::")
        name.remove_prefix(6);
    return Find(name);
}

void CNodeMapImpl::InvalidateNodes() const {
    AutoLock lock(m_Lock);
    auto* self = const_cast<CNodeMapImpl*>(this);
    for (const auto& node : m_Nodes) {
        node->InvalidateCaches(true);
        self->QueueCallbacks(*node);
    }
}

// A null pPort disconnects the port. The name goes straight to Find, so a "Std::" prefix is not
// stripped as it is in GetNode.
bool CNodeMapImpl::Connect(IPort* pPort, const gcstring& PortName) const {
    AutoLock lock(m_Lock);
    CNodeImpl* node = Find(PortName);
    if (!node || node->Kind() != NodeKind::Port)
        return false;
    auto* port = static_cast<CPortNode*>(node);
    port->SetConnected(pPort);
    const_cast<CNodeMapImpl*>(this)->NotifyChanged(*port, true);
    return true;
}

bool CNodeMapImpl::Connect(IPort* pPort) const {
    return Connect(pPort, "Device");
}

void CNodeMapImpl::Poll(int64_t ElapsedTime) {
    AutoLock lock(m_Lock);
    for (CNodeImpl* node : m_Pollable) {
        // With a polling time of 1000 and calls of 400, the sum reaches 400, 800, then 1200 and
        // the node is due; the reset to 0 drops the surplus 200.
        node->m_PollElapsed += ElapsedTime;
        if (node->m_PollElapsed < node->m_PollingTime)
            continue;
        // Reset before the blocking test, so a blocked node waits a full interval before it is
        // asked again.
        node->m_PollElapsed = 0;
        // pBlockPolling holds polling back while it reads non-zero.
        if (node->m_pBlockPolling && node->m_pBlockPolling->ReadInt(false) != 0)
            continue;
        NotifyChanged(*node, true);
    }
}

void CNodeMapImpl::GetGenApiVersion(Version_t& Version, uint16_t& Build) {
    Version = {3, 1, 0};
    Build = 0;
}

CNodeImpl* CNodeMapImpl::Adopt(std::unique_ptr<CNodeImpl> node) {
    m_Nodes.push_back(std::move(node));
    return m_Nodes.back().get();
}

// A name already present keeps its first node and the result is false. The key is a view, so the
// characters behind it must outlive the entry unchanged.
bool CNodeMapImpl::AddName(CNodeImpl* node) {
    return m_ByName.emplace(node->Name(), node).second;
}

CNodeImpl* CNodeMapImpl::Find(std::string_view name) const {
    auto it = m_ByName.find(name);
    return it == m_ByName.end() ? nullptr : it->second;
}

void CNodeMapImpl::NotifyChanged(CNodeImpl& origin, bool dropOwnBytes) {
    // Breadth-first over the dependents; the epoch marks the nodes visited in
    // this walk, so shared dependents and cycles of invalidators cost one visit.
    ++m_Epoch;
    origin.m_Epoch = m_Epoch;
    origin.InvalidateCaches(dropOwnBytes);
    QueueCallbacks(origin);
    m_Scratch.clear();
    m_Scratch.push_back(&origin);
    // Indexed, because the push_back below can reallocate m_Scratch and would invalidate
    // iterators.
    for (size_t i = 0; i < m_Scratch.size(); ++i) {
        for (CNodeImpl* dependent : m_Scratch[i]->m_Dependents) {
            if (dependent->m_Epoch == m_Epoch)
                continue;
            dependent->m_Epoch = m_Epoch;
            dependent->InvalidateCaches(true);
            QueueCallbacks(*dependent);
            m_Scratch.push_back(dependent);
        }
    }
}

void CNodeMapImpl::QueueCallbacks(CNodeImpl& node) {
    if (node.m_Callbacks.empty() || node.m_CallbackPending)
        return;
    // Keeps the node in m_Pending once, however many changes hit it before the callbacks run.
    node.m_CallbackPending = true;
    m_Pending.push_back(&node);
}

void CNodeMapImpl::CMapLock::Unlock() {
    if (HolderDepth() > 1 || m_Map.m_Pending.empty()) {
        CLock::Unlock();
        return;
    }
    m_Map.ReleaseAndFire();
}

void CNodeMapImpl::ReleaseAndFire() {
    std::vector<std::shared_ptr<CCallbackSlot>> outside;
    std::unordered_set<CCallbackSlot*> seen;
    // Callbacks inside the lock may change nodes and queue more; run until none is left.
    while (!m_Pending.empty()) {
        std::vector<CNodeImpl*> nodes;
        nodes.swap(m_Pending);
        for (CNodeImpl* node : nodes) {
            // Cleared before the callbacks run, so a change one of them makes can queue this node
            // again.
            node->m_CallbackPending = false;
            // A copy, so a callback that alters the node's registrations does not upset the loop;
            // the shared pointers keep the slots alive.
            std::vector<std::shared_ptr<CCallbackSlot>> slots = node->m_Callbacks;
            for (const auto& slot : slots) {
                if (slot->Type() == cbPostOutsideLock) {
                    if (seen.insert(slot.get()).second) {
                        slot->Schedule();
                        outside.push_back(slot);
                    }
                    continue;
                }
                slot->Schedule();
                slot->Run(cbPostInsideLock);
            }
        }
    }
    m_Lock.GenICam::CLock::Unlock();
    for (const auto& slot : outside)
        slot->Run(cbPostOutsideLock);
}

} // namespace GenApi_3_1::detail
