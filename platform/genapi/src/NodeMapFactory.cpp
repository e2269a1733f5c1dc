/*
 * Holds the text of a device description and builds node maps from it. Each constructor that is
 * given data brings it to plain XML text through MakeData, whether it comes as XML or as a ZIP
 * archive. CreateNodeMap then parses that text anew on each call, so one factory can serve several
 * maps until the text is released.
 */
#include "genapi/NodeMapFactory.h"

#include <fstream>
#include <iterator>

#include "Builder.h"
#include "NodeMap.h"
#include "Xml.h"
#include "Zip.h"
#include "genapi/GCException.h"

namespace GenApi_3_1 {

// The description text a factory builds its node maps from.
class CDescriptionData {
public:
    std::string xml;
};

namespace {

// Null data with size 0 passes and, for ContentType_Xml, yields an empty text; null with a size
// throws.
std::shared_ptr<CDescriptionData> MakeData(ContentType_t type, const void* data, size_t size) {
    if (!data && size > 0)
        throw INVALID_ARGUMENT_EXCEPTION("Description data is missing");
    auto description = std::make_shared<CDescriptionData>();
    switch (type) {
    case ContentType_Xml:
        description->xml.assign(static_cast<const char*>(data), size);
        // Text read from a device or a file often ends in NUL bytes.
        while (!description->xml.empty() && description->xml.back() == '\0')
            description->xml.pop_back();
        break;
    case ContentType_ZippedXml:
        description->xml = detail::ExtractDescriptionFromZip(data, size);
        break;
    default:
        throw INVALID_ARGUMENT_EXCEPTION("Unknown description content type %d", static_cast<int>(type));
    }
    return description;
}

} // namespace

CNodeMapFactory::CNodeMapFactory() = default;

CNodeMapFactory::CNodeMapFactory(ContentType_t ContentType, const void* pData, size_t Size, CacheUsage_t)
    : m_pData(MakeData(ContentType, pData, Size)) {}

CNodeMapFactory::CNodeMapFactory(ContentType_t ContentType, const gcstring& FileName, CacheUsage_t) {
    // Binary mode, as newline translation would damage a ZIP archive.
    std::ifstream file(FileName, std::ios::binary);
    if (!file)
        throw RUNTIME_EXCEPTION("Cannot open the description file '%s'", FileName.c_str());
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad())
        throw RUNTIME_EXCEPTION("Cannot read the description file '%s'", FileName.c_str());
    m_pData = MakeData(ContentType, bytes.data(), bytes.size());
}

// Copies share one text, and releasing it through one factory leaves it in place for the others.
CNodeMapFactory::CNodeMapFactory(const CNodeMapFactory&) = default;
CNodeMapFactory& CNodeMapFactory::operator=(const CNodeMapFactory&) = default;
CNodeMapFactory::~CNodeMapFactory() = default;

bool CNodeMapFactory::IsEmpty() const {
    return !m_pData;
}

INodeMap* CNodeMapFactory::CreateNodeMap(const gcstring& DeviceName, bool DoRelease) {
    if (!m_pData)
        throw RUNTIME_EXCEPTION("The node map factory holds no description data");
    detail::XmlDocument document = detail::XmlDocument::Parse(m_pData->xml.data(), m_pData->xml.size());
    // Held by a unique_ptr so that a throwing Build frees the half-built map. The text is released
    // only after Build succeeds, and ownership of the returned map passes to the caller.
    auto map = std::make_unique<detail::CNodeMapImpl>(DeviceName);
    detail::CBuilder(*map, document).Build();
    if (DoRelease)
        m_pData.reset();
    return map.release();
}

void CNodeMapFactory::ReleaseCameraDescriptionFileData() {
    m_pData.reset();
}

} // namespace GenApi_3_1
