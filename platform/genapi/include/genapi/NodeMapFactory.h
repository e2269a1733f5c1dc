// Builds node maps from description data: GenICam XML text or a zip archive
// holding one.
//
//   CNodeMapFactory factory(ContentType_Xml, data, size, CacheUsage_Ignore);
//   INodeMap* map = factory.CreateNodeMap("Device");   // caller owns the map
//
// Description data comes from devices and is checked as untrusted input: a
// file that is not well-formed XML, names a node that does not exist, holds a
// cycle of pointers or categories, nests too deep, has a formula that does not
// parse, or is an archive that inflates beyond 64 MiB is refused with a
// GenericException that says what is wrong and where.
#pragma once

#include <cstddef>
#include <memory>

#include "genapi/GCTypes.h"

namespace GenApi_3_1 {

struct INodeMap;
class CDescriptionData;

enum ContentType_t { ContentType_Xml = 0, ContentType_ZippedXml = 1 };

// The engine keeps no preprocessed cache; every value behaves as CacheUsage_Ignore.
enum CacheUsage_t {
    CacheUsage_Automatic = 0,
    CacheUsage_Ignore = 1,
    CacheUsage_ForceWrite = 2,
    CacheUsage_ForceRead = 3
};

class CNodeMapFactory {
public:
    CNodeMapFactory();
    // Copies the data; parses it on the first CreateNodeMap.
    CNodeMapFactory(ContentType_t ContentType, const void* pData, size_t Size,
                    CacheUsage_t CacheUsage = CacheUsage_Automatic);
    // Reads the file (plain XML or zip by ContentType).
    CNodeMapFactory(ContentType_t ContentType, const gcstring& FileName,
                    CacheUsage_t CacheUsage = CacheUsage_Automatic);
    CNodeMapFactory(const CNodeMapFactory&);
    CNodeMapFactory& operator=(const CNodeMapFactory&);
    ~CNodeMapFactory();

    bool IsEmpty() const;
    // A new node map of its own; the caller deletes it (or hands it to a CNodeMapRef).
    // With DoRelease the factory drops its data afterwards.
    INodeMap* CreateNodeMap(const gcstring& DeviceName = "Device", bool DoRelease = true);
    void ReleaseCameraDescriptionFileData();

private:
    std::shared_ptr<CDescriptionData> m_pData;
};

} // namespace GenApi_3_1
