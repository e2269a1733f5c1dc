/*
 * Gives the base adapter what is particular to a camera: sets of feature names, the standard
 * category table, the aliases for older category names and the chunk category. The constructor
 * connects the node map to the port first, then finds the chunk features, then looks up gain and
 * exposure and seeds their last known values. After that the base class drives it through the
 * overrides: writes to float nodes renew the last gain or exposure, and component accesses go to
 * the statistics by name. The chunk category name settled during construction is the one
 * CreateChunkInfoFeatures later unrolls.
 */
#include "zkGenTL/Consumer/GenICamAdapterRemoteDevice.h"

#include "foundation/LogMsgWriter.h"
#include "foundation/PropertyAccess.h"

namespace zk {

using namespace GenApi;

namespace {

// The class-wide sets are built once, on first use, whichever thread comes
// first (function-local statics are initialised exactly once).
const GenICamAdapter::NameSet& IgnoredNames() {
    static const GenICamAdapter::NameSet names = {"GevCCP", "TLParamsLocked"};
    return names;
}

const GenICamAdapter::NameSet& HiddenNames() {
    static const GenICamAdapter::NameSet names = {"AcquisitionStart", "AcquisitionStop", "AcquisitionAbort"};
    return names;
}

const GenICamAdapter::NameSet& MarkedNames() {
    static const GenICamAdapter::NameSet names = {"zkUserData"};
    return names;
}

const GenICamAdapter::StandardCategoryMap& StandardCategories() {
    static const GenICamAdapter::StandardCategoryMap map = {
        {"ImageFormatControl", {0, 0}},     {"AcquisitionControl", {1, 1}},
        {"CounterAndTimerControl", {2, 2}}, {"EventControl", {3, 65535}},
        {"AnalogControl", {4, 4}},          {"LUTControl", {5, 5}},
        {"GenICamControl", {6, 6}},         {"TransportLayerControl", {7, 7}},
        {"UserSetControl", {8, 8}},         {"ChunkDataControl", {9, 9}},
        {"FileAccessControl", {10, 10}},    {"ColorTransformationControl", {11, 11}},
        {"ActionControl", {12, 12}},        {"DeviceControl", {13, 65535}},
        {"DigitalIOControl", {14, 65535}},
    };
    return map;
}

// Each entry maps a category name some devices use to the name this adapter works with, so
// "DigitalIO" stands for "DigitalIOControl". Every name on the right is also a key of
// StandardCategories; keep it so when adding an alias, or the alias leads to a name that table
// does not know.
const std::map<std::string, std::string>& CategoryAliases() {
    static const std::map<std::string, std::string> aliases = {
        {"DeviceInformation", "DeviceControl"}, {"AcquisitionAndTriggerControls", "AcquisitionControl"},
        {"DigitalIO", "DigitalIOControl"},      {"CountersAndTimers", "CounterAndTimerControl"},
        {"EventGeneration", "EventControl"},    {"AnalogControls", "AnalogControl"},
        {"LUTControls", "LUTControl"},          {"GigEVisionTransportLayer", "TransportLayerControl"},
        {"UserSets", "UserSetControl"},         {"ChunkDataStreams", "ChunkDataControl"},
        {"FileAccess", "FileAccessControl"},    {"GenICamAccess", "GenICamControl"},
    };
    return aliases;
}

// The value of a float node as it is now; 0 when it cannot be read.
double CurrentValue(const CFloatPtr& node) {
    // Both arguments are false: the value is not verified and the node's cache may answer. An
    // exception from the device ends here, so an unreadable gain or exposure does not make the
    // constructor fail.
    try {
        if (node.IsValid() && IsReadable(node->GetAccessMode()))
            return node->GetValue(false, false);
    } catch (const GenICam::GenericException&) {
    }
    return 0;
}

} // namespace

const GenICamAdapter::NameSet& GenICamAdapterRemoteDevice::GetChunkIgnoreSet() {
    static const NameSet names = {"ChunkModeActive", "ChunkSelector", "ChunkEnable", "ChunkImage"};
    return names;
}

GenICamAdapterRemoteDevice::GenICamAdapterRemoteDevice(const std::string& description, bool zipped,
                                                       LogMsgWriter* writer, IPort* port,
                                                       const std::string& statisticsName)
    : GenICamAdapter(description, zipped, writer)
    , statistics_(statisticsName) {
    // Must come before the reads below: CurrentValue may have to fetch gain and exposure from the
    // device, which needs the connected port.
    nodeMap_._Connect(port);
    categoryAliases_ = CategoryAliases();
    PopulateChunkFeatureIgnoreLists();
    gain_ = GetNodeOrAlternative(nodeMap_, "Gain", "");
    exposure_ = GetNodeOrAlternative(nodeMap_, "ExposureTime", "");
    lastGain_ = CurrentValue(gain_);
    lastExposureTime_ = CurrentValue(exposure_);
}

GenICamAdapterRemoteDevice::~GenICamAdapterRemoteDevice() {
    // Done here and not left to the base destructor, because by then the members and overrides of
    // this class are gone, and a thread still running could no longer use them.
    StopPollingThread();
}

const GenICamAdapter::NameSet& GenICamAdapterRemoteDevice::GetIgnoredFeatureNames() const {
    return IgnoredNames();
}
const GenICamAdapter::NameSet& GenICamAdapterRemoteDevice::GetHiddenFeatureNames() const {
    return HiddenNames();
}
const GenICamAdapter::NameSet& GenICamAdapterRemoteDevice::GetMarkedFeatureNames() const {
    return MarkedNames();
}
const GenICamAdapter::StandardCategoryMap& GenICamAdapterRemoteDevice::GetStandardCategoryMap() const {
    return StandardCategories();
}

void GenICamAdapterRemoteDevice::ResetAccessCount(uint32_t component) {
    statistics_.Reset(GetComponentName(component));
}

// The component's name is the key, not its handle.
void GenICamAdapterRemoteDevice::CountAccess(uint32_t component) {
    statistics_.Count(GetComponentName(component));
}

// WriteFloatNode calls this only after the node has accepted the value, so a refused write leaves
// the last gain or exposure as it was. Nodes are told apart by pointer, and validity is tested
// first because an empty node pointer must not be dereferenced. Other float nodes pass through
// without effect.
void GenICamAdapterRemoteDevice::OnFloatValueWritten(INode* node, double value) {
    if (gain_.IsValid() && node == gain_->GetNode())
        lastGain_ = value;
    else if (exposure_.IsValid() && node == exposure_->GetNode())
        lastExposureTime_ = value;
}

void GenICamAdapterRemoteDevice::PopulateChunkFeatureIgnoreLists() {
    static const char* const kFunction = "zk::GenICamAdapterRemoteDevice::PopulateChunkFeatureIgnoreLists";
    // A filled set is kept, so calling this again neither collects nor logs a second time.
    if (!chunkInfoFeatures_.empty())
        return;
    CollectFeatureNames(chunkInfoFeatures_, CCategoryPtr(FindNode(chunkCategoryName_)), GetChunkIgnoreSet());
    // Nothing was found under the expected category name. ChunkWidth serves as a probe here:
    // whichever category holds it is taken for the device's chunk category.
    if (chunkInfoFeatures_.empty()) {
        CIntegerPtr width = nodeMap_._GetNode("ChunkWidth");
        if (width.IsValid()) {
            NodeList_t parents;
            width->GetNode()->GetParents(parents);
            for (size_t i = 0; i < parents.size(); ++i)
                GetLogWriter()->writeInformation("%s: ChunkWidth parent[%d]: %s.\n", kFunction,
                                                 static_cast<int>(i), parents[i]->GetName().c_str());
            for (INode* parent : parents) {
                CCategoryPtr category = parent;
                // Converting a parent that is not a category gives an invalid pointer; such
                // parents are skipped and the first real category wins.
                if (!category.IsValid())
                    continue;
                GetLogWriter()->writeInformation(
                    "%s: This device uses a category name for chunk features, which "
                    "is not compliant with SFNC 1.5 or higher: %s(should be %s).\n",
                    kFunction, parent->GetName().c_str(), chunkCategoryName_.c_str());
                // The name is replaced for good, not just for this search: CreateChunkInfoFeatures
                // unrolls the category stored here, so both work on the same one.
                chunkCategoryName_ = parent->GetName();
                CollectFeatureNames(chunkInfoFeatures_, category, GetChunkIgnoreSet());
                break;
            }
        }
    }
    if (chunkInfoFeatures_.empty())
        return;
    std::string names;
    for (const std::string& name : chunkInfoFeatures_)
        names += (names.empty() ? "" : ", ") + name;
    GetLogWriter()->writeInformation("%s: Detected chunk info features: %s.\n", kFunction, names.c_str());
}

uint32_t GenICamAdapterRemoteDevice::CreateChunkInfoFeatures(uint32_t parent, uint16_t componentId) {
    static const char* const kFunction = "zk::GenICamAdapterRemoteDevice::CreateChunkInfoFeatures";
    try {
        // Uses the same ignore set as the collection of the chunk feature names, so the list and
        // GetChunkInfoFeatures leave out the same control features.
        return CreateListFromCategoryUnrolled(parent, chunkCategoryName_, "ChunkData", componentId,
                                              GetChunkIgnoreSet());
    } catch (const Ezk& e) {
        GetLogWriter()->writeError("%s: ERROR: %s(%d)\n", kFunction, e.getMessage().c_str(),
                                   e.getErrorCode());
    } catch (const GenICam::GenericException& e) {
        GetLogWriter()->writeError("%s(%d): %s\n", kFunction, __LINE__, FormatGenApiExceptionText(e).c_str());
    }
    return kInvalidHandle;
}

} // namespace zk
