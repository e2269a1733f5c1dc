// A reference to a node map, as applications hold one.
//
// The reference owns its map; copies share it, and the map goes with the last
// reference. Every operation of a reference without a map throws an
// AccessException "Feature not present (reference not valid)"; giving a
// reference a second map throws a RuntimeException "Node map already created".
#pragma once

#include <cstddef>
#include <memory>

#include "genapi/GCTypes.h"
#include "genapi/Types.h"

namespace GenApi_3_1 {

struct INode;
struct INodeMap;
struct IPort;

class CNodeMapRef {
public:
    explicit CNodeMapRef(const gcstring& DeviceName = "Device");
    // Takes ownership of a map made by CNodeMapFactory::CreateNodeMap.
    CNodeMapRef(INodeMap* pNodeMap, const gcstring& DeviceName = "Device");
    CNodeMapRef(const CNodeMapRef&);
    CNodeMapRef& operator=(const CNodeMapRef&);
    virtual ~CNodeMapRef();

    // Takes ownership of the map, also when it refuses it because the
    // reference already has one.
    void _Initialize(INodeMap* pNodeMap);
    // Releases this reference's share of the map.
    void _Destroy();

    void _LoadXMLFromFile(const gcstring& FileName);
    void _LoadXMLFromZIPFile(const gcstring& ZipFileName);
    void _LoadXMLFromString(const gcstring& XMLData);
    void _LoadXMLFromZIPData(const void* zipData, size_t zipSize);

    gcstring _GetDeviceName() const;
    void _Poll(int64_t ElapsedTime);
    void _GetNodes(NodeList_t& Nodes) const;
    INode* _GetNode(const gcstring& Name) const;
    void _InvalidateNodes() const;
    bool _Connect(IPort* pPort, const gcstring& PortName) const;
    bool _Connect(IPort* pPort) const;
    bool _IsValid() const { return m_pMap != nullptr; }

    // The map itself, null while the reference has none.
    INodeMap* _Ptr = nullptr;

private:
    INodeMap& Map() const;

    gcstring m_DeviceName;
    std::shared_ptr<INodeMap> m_pMap;
};

} // namespace GenApi_3_1
