// The node map: owns the nodes, their lock, change propagation and callbacks.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "genapi/IDeviceInfo.h"
#include "genapi/INodeMap.h"
#include "genapi/Synch.h"

namespace GenApi_3_1::detail {

class CNodeImpl;
class CPortNode;

struct DeviceInfo {
    std::string modelName;
    std::string vendorName;
    std::string toolTip;
    std::string standardNameSpace;
    std::string productGuid;
    std::string versionGuid;
    Version_t schemaVersion{1, 0, 0};
    Version_t deviceVersion{0, 0, 0};
};

class CNodeMapImpl final : public INodeMap, public IDeviceInfo {
public:
    // The lock that runs cbPostOutsideLock callbacks once its outermost holder lets go.
    class CMapLock final : public GenICam::CLock {
    public:
        explicit CMapLock(CNodeMapImpl& map)
            : m_Map(map) {}
        void Unlock() override;

    private:
        CNodeMapImpl& m_Map;
    };

    explicit CNodeMapImpl(std::string deviceName);
    ~CNodeMapImpl() override;

    // INodeMap
    void GetNodes(NodeList_t& Nodes) const override;
    INode* GetNode(const gcstring& Name) const override;
    void InvalidateNodes() const override;
    bool Connect(IPort* pPort, const gcstring& PortName) const override;
    bool Connect(IPort* pPort) const override;
    gcstring GetDeviceName() const override { return m_DeviceName; }
    void Poll(int64_t ElapsedTime) override;
    GenICam::CLock& GetLock() const override { return m_Lock; }
    uint64_t GetNumNodes() const override { return m_ByName.size(); }

    // IDeviceInfo
    gcstring GetModelName() override { return m_Info.modelName; }
    gcstring GetVendorName() override { return m_Info.vendorName; }
    gcstring GetToolTip() override { return m_Info.toolTip; }
    gcstring GetStandardNameSpace() override { return m_Info.standardNameSpace; }
    void GetGenApiVersion(Version_t& Version, uint16_t& Build) override;
    void GetSchemaVersion(Version_t& Version) override { Version = m_Info.schemaVersion; }
    void GetDeviceVersion(Version_t& Version) override { Version = m_Info.deviceVersion; }
    gcstring GetProductGuid() override { return m_Info.productGuid; }
    gcstring GetVersionGuid() override { return m_Info.versionGuid; }

    // ---- Engine interface ----
    CMapLock& MapLock() const { return m_Lock; }
    // Takes ownership; named nodes become reachable through GetNode.
    CNodeImpl* Adopt(std::unique_ptr<CNodeImpl> node);
    bool AddName(CNodeImpl* node);
    CNodeImpl* Find(std::string_view name) const;
    const std::vector<std::unique_ptr<CNodeImpl>>& Nodes() const { return m_Nodes; }

    // The node changed: it and everything that depends on it lose their caches
    // and queue their callbacks. Caller holds the lock.
    void NotifyChanged(CNodeImpl& origin, bool dropOwnBytes);
    int& EvalDepth() { return m_EvalDepth; }

    DeviceInfo m_Info;
    std::vector<CNodeImpl*> m_Pollable;
    std::vector<CPortNode*> m_Ports;

private:
    void QueueCallbacks(CNodeImpl& node);
    // Runs the queued callbacks: those inside the lock first, then, after the
    // lock is released, those outside it. Called by the outermost Unlock.
    void ReleaseAndFire();

    std::string m_DeviceName;
    mutable CMapLock m_Lock;
    std::vector<std::unique_ptr<CNodeImpl>> m_Nodes;
    std::unordered_map<std::string_view, CNodeImpl*> m_ByName;
    std::vector<CNodeImpl*> m_Pending;
    std::vector<CNodeImpl*> m_Scratch;
    uint64_t m_Epoch = 0;
    int m_EvalDepth = 0;
};

// The engine's node map behind an INodeMap; null when it is another's.
CNodeMapImpl* Engine(INodeMap* map);

} // namespace GenApi_3_1::detail
