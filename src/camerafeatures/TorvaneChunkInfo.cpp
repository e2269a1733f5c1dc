// The request information that comes from the device's chunk data: the
// "ChunkData" mirror, one entry per chunk, the switches that ask the device
// for a chunk and the values a delivered buffer carries.
#include "camerafeatures/TorvaneFunc.h"

#include "driver/Driver.h"
#include "driver/EDriver.h"
#include "driver/ProcHead.h"
#include "foundation/LogMsgWriter.h"
#include "foundation/PropertyAccess.h"
#include "genapi/GCException.h"
#include "zkGenTL/Consumer/GenICamAdapterRemoteDevice.h"
#include "zkGenTL/Consumer/GenICamNodeHelpers.h"

#include <string>

namespace zk {
namespace {

constexpr uint16_t kRequestInfoList = 4; // the request's "Info"
constexpr uint16_t kChunkDataList = 10;  // "ChunkData" inside "Info"
constexpr uint16_t kTimestampInfo = 1;
constexpr uint16_t kVideoChannelInfo = 7;
constexpr uint16_t kFirstChunkInfo = 11;
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr const char* kRegister = "zk::CTorvaneFunc::RegisterAdditionalRequestProperties";

uint32_t Entry(uint32_t list, uint16_t position) {
    if (list == kNone || !IsComponentValid(list))
        return kNone;
    const uint32_t first = GetFirstChild(list);
    if (first == kNone)
        return kNone;
    const uint32_t h = GetListEntryHandle(first, position);
    return IsComponentValid(h) ? h : kNone;
}

bool IsList(uint32_t h) {
    return h != kNone && GetComponentType(h) == 0x20000;
}

// The kind of the information property that shows a chunk's value.
int32_t KindOf(GenApi::INode* node) {
    if (node && dynamic_cast<GenApi::IFloat*>(node))
        return ZKPROP_KIND_DOUBLE;
    return ZKPROP_KIND_INT64;
}

} // namespace

void CTorvaneFunc::RegisterAdditionalRequestProperties(uint32_t requestTemplate, RequestInfoMap& entries) {
    const uint32_t info = Entry(requestTemplate, kRequestInfoList);
    if (!IsList(info))
        return;
    if (!chunkModeActive_.IsValid() || !chunkSelector_.IsValid() || !chunkEnable_.IsValid())
        return;
    GenApi::NodeList_t selectorEntries;
    bool modeActive = false;
    try {
        if (GenICamAdapterRemoteDevice* adapter = GetRemoteDeviceAdapter())
            adapter->CreateChunkInfoFeatures(info, kChunkDataList);
        modeActive = chunkModeActive_->GetValue();
        chunkSelector_->GetEntries(selectorEntries);
    } catch (const Ezk& e) {
        GetLogWriter()->writeError("%s: ERROR: %s(%d)\n", kRegister, e.getMessage().c_str(),
                                   e.getErrorCode());
        return;
    } catch (const GenICam::GenericException& e) {
        GetLogWriter()->writeError("%s(%d): %s\n", kRegister, __LINE__, FormatGenApiExceptionText(e).c_str());
        return;
    }
    GenApi::CNodeMapRef& map = NodeMap();
    int64_t pixelFormatChunk = -1;
    int64_t imageChunk = -1;
    for (size_t i = 0; i < selectorEntries.size(); ++i) {
        try {
            GenApi::CEnumEntryPtr entry = selectorEntries[i];
            if (!entry.IsValid() || !GenApi::IsAvailable(entry))
                continue;
            const std::string name = entry->GetSymbolic().c_str();
            chunkSelector_->SetIntValue(entry->GetValue(), true);
            auto record = std::make_unique<CChunkRecord>();
            record->selectorValue = chunkSelector_->GetIntValue();
            record->valueNode = map._GetNode(("Chunk" + name).c_str());
            if (name == "PixelFormat")
                pixelFormatChunk = record->selectorValue;
            else if (name == "Image")
                imageChunk = record->selectorValue;
            if (record->selectorValue < 0 ||
                record->selectorValue >= static_cast<int64_t>(ParameterLayout::kChunkFlagCount))
                GetLogWriter()->writeWarning(
                    "%s: The chunk '%s' has the selector value %lld, which has no chunk "
                    "flag; requesting it does not enable it.\n",
                    kRegister, name.c_str(), static_cast<long long>(record->selectorValue));
            const uint32_t flags = GenApi::IsWritable(chunkEnable_) ? 7u : 5u;
            const int32_t enabled = modeActive && chunkEnable_->GetValue() ? 1 : 0;
            CChunkRecord* kept = record.get();
            if (name == "Timestamp" || name == "VideoChannel") {
                const uint16_t id = name == "Timestamp" ? kTimestampInfo : kVideoChannelInfo;
                auto existing = entries.find(id);
                // Without the core's entry there is nothing to redirect.
                if (existing == entries.end())
                    continue;
                existing->second.flags = flags;
                existing->second.defaultValue = enabled;
                kept->infoId = id;
                const uint32_t property = Entry(info, id);
                if (property != kNone)
                    SetComponentPointerAttribute(property, kept);
            } else {
                const uint16_t id = static_cast<uint16_t>(kFirstChunkInfo + i);
                // An id already taken keeps its entry; this chunk then has none.
                if (entries.find(id) != entries.end())
                    continue;
                kept->infoId = id;
                entries[id] = RequestInfoEntry{name, flags, enabled, nullptr};
                if (Entry(info, id) == kNone) {
                    uint32_t property = kNone;
                    CreateProperty(info, property, name, KindOf(kept->valueNode), 5, 1, "", id);
                    // No pointer attribute here: the mirror's update walks the
                    // siblings of "ChunkData" and takes theirs for device values.
                    SetComponentDocString(property, "The value of the chunk '" + name +
                                                        "' the device attached to this image");
                }
            }
            chunkRecords_.push_back(std::move(record));
        } catch (const Ezk& e) {
            GetLogWriter()->writeError("%s: ERROR: %s(%d)\n", kRegister, e.getMessage().c_str(),
                                       e.getErrorCode());
        } catch (const GenICam::GenericException& e) {
            GetLogWriter()->writeError("%s(%d): %s\n", kRegister, __LINE__,
                                       FormatGenApiExceptionText(e).c_str());
        }
    }
    SetFixedChunkIds(pixelFormatChunk, imageChunk);
}

std::vector<std::pair<int64_t, bool>> CTorvaneFunc::ReadRequestedChunks(CProcHead* request) const {
    std::vector<std::pair<int64_t, bool>> requested;
    const uint32_t settingFirst = request->GetSettingFirstEntry();
    if (chunkRecords_.empty() || settingFirst == kNone)
        return requested;
    const uint32_t switches = GetListEntryHandle(settingFirst, CDriver::kSettingRequestInfo);
    for (const auto& record : chunkRecords_) {
        const uint32_t sw = Entry(switches, record->infoId);
        if (sw == kNone)
            continue;
        requested.emplace_back(record->selectorValue, ReadIntProperty(sw) != 0);
    }
    return requested;
}

void CTorvaneFunc::OnBufferDelivered(CProcHead* request) {
    if (chunkRecords_.empty())
        return;
    UpdateRequestInfoFromDevice(request);
    const uint32_t info = Entry(request->GetRequestList(), kRequestInfoList);
    for (const auto& record : chunkRecords_) {
        if (record->infoId < kFirstChunkInfo || !record->valueNode)
            continue;
        const uint32_t property = Entry(info, record->infoId);
        if (property == kNone || (GetComponentFlags(property) & ZKPROP_FLAG_INVISIBLE) != 0)
            continue;
        try {
            // A chunk the buffer does not carry cannot be read: its entry
            // keeps the value of the last buffer that had it.
            if (!GenApi::IsReadable(record->valueNode))
                continue;
            if (auto* f = dynamic_cast<GenApi::IFloat*>(record->valueNode))
                WriteDoubleProperty(property, f->GetValue());
            else if (auto* n = dynamic_cast<GenApi::IInteger*>(record->valueNode))
                WriteInt64Property(property, n->GetValue());
            else if (auto* e = dynamic_cast<GenApi::IEnumeration*>(record->valueNode))
                WriteInt64Property(property, e->GetIntValue());
        } catch (const GenICam::GenericException&) {
            // Not in this buffer.
        } catch (const Ezk& e) {
            GetLogWriter()->writeError("%s: ERROR: %s(%d)\n", "zk::CTorvaneFunc::OnBufferDelivered",
                                       e.getMessage().c_str(), e.getErrorCode());
        }
    }
}

} // namespace zk
