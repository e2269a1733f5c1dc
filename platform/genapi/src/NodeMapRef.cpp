/*
 * Wraps a node map behind a reference that can start empty, be filled and be emptied again. The
 * loading methods build a map through a temporary CNodeMapFactory and pass it to _Initialize,
 * which takes ownership. Calls meant for the map go through Map(), which throws while there is
 * none; _GetDeviceName is the exception.
 */
#include "genapi/NodeMapRef.h"

#include "genapi/GCException.h"
#include "genapi/INodeMap.h"
#include "genapi/NodeMapFactory.h"

namespace GenApi_3_1 {

CNodeMapRef::CNodeMapRef(const gcstring& DeviceName)
    : m_DeviceName(DeviceName) {}

// A null map is accepted here and leaves the reference empty, whereas _Initialize throws on it.
CNodeMapRef::CNodeMapRef(INodeMap* pNodeMap, const gcstring& DeviceName)
    : m_DeviceName(DeviceName) {
    if (pNodeMap)
        _Initialize(pNodeMap);
}

// Copies share the map, which lives until the last of them is destroyed or calls _Destroy.
CNodeMapRef::CNodeMapRef(const CNodeMapRef&) = default;
CNodeMapRef& CNodeMapRef::operator=(const CNodeMapRef&) = default;
CNodeMapRef::~CNodeMapRef() = default;

void CNodeMapRef::_Initialize(INodeMap* pNodeMap) {
    if (!pNodeMap)
        throw INVALID_ARGUMENT_EXCEPTION("No node map given");
    if (m_pMap) {
        delete pNodeMap; // the reference owns what it is given, also when it refuses it
        throw RUNTIME_EXCEPTION("Node map already created");
    }
    m_pMap.reset(pNodeMap);
    // _Ptr mirrors m_pMap, so the two are set and cleared together.
    _Ptr = pNodeMap;
}

void CNodeMapRef::_Destroy() {
    m_pMap.reset();
    _Ptr = nullptr;
}

void CNodeMapRef::_LoadXMLFromFile(const gcstring& FileName) {
    // _Initialize tests this too, but here a filled reference fails before the file is read and
    // parsed.
    if (m_pMap)
        throw RUNTIME_EXCEPTION("Node map already created");
    _Initialize(CNodeMapFactory(ContentType_Xml, FileName, CacheUsage_Ignore).CreateNodeMap(m_DeviceName));
}

void CNodeMapRef::_LoadXMLFromZIPFile(const gcstring& ZipFileName) {
    if (m_pMap)
        throw RUNTIME_EXCEPTION("Node map already created");
    _Initialize(
        CNodeMapFactory(ContentType_ZippedXml, ZipFileName, CacheUsage_Ignore).CreateNodeMap(m_DeviceName));
}

void CNodeMapRef::_LoadXMLFromString(const gcstring& XMLData) {
    if (m_pMap)
        throw RUNTIME_EXCEPTION("Node map already created");
    _Initialize(CNodeMapFactory(ContentType_Xml, XMLData.data(), XMLData.size(), CacheUsage_Ignore)
                    .CreateNodeMap(m_DeviceName));
}

// The bytes are needed just for this call, as the factory extracts the XML into its own string.
void CNodeMapRef::_LoadXMLFromZIPData(const void* zipData, size_t zipSize) {
    if (m_pMap)
        throw RUNTIME_EXCEPTION("Node map already created");
    _Initialize(CNodeMapFactory(ContentType_ZippedXml, zipData, zipSize, CacheUsage_Ignore)
                    .CreateNodeMap(m_DeviceName));
}

INodeMap& CNodeMapRef::Map() const {
    if (!m_pMap)
        throw ACCESS_EXCEPTION("Feature not present (reference not valid)");
    return *m_pMap;
}

// Works without a map by falling back on the name given to the constructor.
gcstring CNodeMapRef::_GetDeviceName() const {
    return m_pMap ? m_pMap->GetDeviceName() : m_DeviceName;
}

void CNodeMapRef::_Poll(int64_t ElapsedTime) {
    Map().Poll(ElapsedTime);
}

void CNodeMapRef::_GetNodes(NodeList_t& Nodes) const {
    Map().GetNodes(Nodes);
}

INode* CNodeMapRef::_GetNode(const gcstring& Name) const {
    return Map().GetNode(Name);
}

void CNodeMapRef::_InvalidateNodes() const {
    Map().InvalidateNodes();
}

bool CNodeMapRef::_Connect(IPort* pPort, const gcstring& PortName) const {
    return Map().Connect(pPort, PortName);
}

bool CNodeMapRef::_Connect(IPort* pPort) const {
    return Map().Connect(pPort);
}

} // namespace GenApi_3_1
