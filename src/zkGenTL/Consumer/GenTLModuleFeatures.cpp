/*
 * Takes a GenTL module from its port handle to a feature list in the property store. The first URL
 * the port reports is parsed into a record, the description it names is read from device memory or
 * a file, and an adapter is built on that text and connected to the port. The list and its changed
 * method are created only below a valid parent, and the method carries the adapter's raw address.
 * List, method, adapter and port therefore depend on one another in that order and are taken down
 * in it when a store or GenApi call throws.
 */
#include "zkGenTL/Consumer/GenTLModuleFeatures.h"

#include "foundation/ComponentException.h"
#include "foundation/FormatString.h"
#include "foundation/LogMsgWriter.h"
#include "foundation/PropertyAccess.h"
#include "zkGenTL/Consumer/GenICamDescriptionFiles.h"
#include "zkGenTL/Consumer/GenICamURLParser.h"
#include "zkGenTL/Consumer/GenTLInfoQueries.h"
#include "zkGenTL/Consumer/GenTLProducerAdapter.h"

#include <cstring>

namespace zk {
namespace {

constexpr const char* kFunction = "zk::CreateFeaturesFromXML";
// A description in device memory is read in one piece; a length beyond this
// is no description but a device's bogus URL.
constexpr uint64_t kMaxDescriptionSize = 64ull << 20;
constexpr uint32_t kListFlags = 3;

// Both separators count, so "a/b\c.xml" gives "c.xml"; a path without a separator comes back whole
// and one that ends in a separator gives an empty string.
std::string LastPart(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The name under which a third party's module description is handled:
// "<producer file without extension>.<description file name>".
std::string ThirdPartyDescriptionName(const GenTLProducerAdapter& producer, const std::string& moduleName,
                                      const std::string& fileName) {
    std::string name = LastPart(fileName);
    if (!name.empty() && name[0] == '.')
        name = FormatString("%sModule.%s", moduleName.c_str(), fileName.c_str());
    std::string library = LastPart(producer.GetProducerName());
    // The directory is already gone here, so a dot in a folder name cannot be mistaken for the
    // extension: "/opt/v1.2/prod.cti" with "Dev.xml" gives "prod.Dev.xml".
    const size_t dot = library.rfind('.');
    if (dot != std::string::npos)
        library.erase(dot);
    return library + "." + name;
}

// The size test comes first so that memcmp never reads past a shorter text. The four bytes are the
// header of a zip's first file entry.
bool IsZipArchive(const std::string& data) {
    return data.size() >= 4 && std::memcmp(data.data(), "PK\x03\x04", 4) == 0;
}

// A file URL names an absolute path; the URL parser drops its leading '/'
// as a drive letter would need ("file:///C|/x.xml").
std::string FilePath(const std::string& path) {
    // "C:/x.xml" and "/opt/x.xml" stay as they are, "opt/x.xml" becomes "/opt/x.xml", and an empty
    // path stays empty instead of turning into the root directory.
    const bool drive = path.size() > 1 && path[1] == ':';
    return path.empty() || path[0] == '/' || drive ? path : "/" + path;
}

} // namespace

uint32_t CreateMethod(void* user, uint32_t& out, uint32_t list, const std::string& nameWithSignature,
                      zkPropMethodFn entry, uint16_t componentId) {
    // The store call wants the list's ID, while the error path below reports against the handle in
    // `list`.
    const uint32_t listId = GetListID(list);
    zkPropValue context{};
    context.kind = ZKPROP_KIND_POINTER;
    context.v.p = user;
    // Goes in as the wanted component ID and comes back as the new method's handle. `out` is
    // written after the error check, so a throw leaves it as it was.
    uint32_t handle = componentId;
    if (const int32_t rc =
            zkPropLib::CreateMethod(listId, nameWithSignature.c_str(), entry, &context, 1, 1, &handle, 1))
        ThrowComponentException(list, rc);
    out = handle;
    return out;
}

bool ReadModuleDescription(LogMsgWriter* writer, const GenICamURLRecord& record, const std::string& name,
                           GenApi::IPort& port, std::string& description, bool& zipped) {
    if (record.scheme == GenICamURLRecord::kSchemeLocal) {
        // Checked before the buffer is sized, so a bogus length costs no allocation. Exactly
        // 67108864 bytes still pass.
        if (record.length > kMaxDescriptionSize) {
            writer->writeError("%s: The description file of %llu bytes exceeds the limit of %llu bytes.\n",
                               kFunction, static_cast<unsigned long long>(record.length),
                               static_cast<unsigned long long>(kMaxDescriptionSize));
            return false;
        }
        description.assign(static_cast<size_t>(record.length), '\0');
        port.Read(description.data(), static_cast<int64_t>(record.address),
                  static_cast<int64_t>(record.length));
        // The cache gets the bytes as the port delivered them, still zipped if they were.
        WriteDescriptionDataToDirectory(GetDescriptionFileCacheDirectory(std::string()), name,
                                        description.data(), description.size());
        // The data decides, whatever the file name says: a zipped description
        // in device memory is unzipped before it is parsed.
        zipped = IsZipArchive(description);
        return true;
    }
    if (record.scheme == GenICamURLRecord::kSchemeFile) {
        // Here the name's extension sets `zipped`; the file's data is not examined as it is for
        // device memory.
        if (!ValidateFilename(name, zipped, writer))
            return false;
        ByteBuffer data;
        if (!ReadDescriptionDataFromFile(FilePath(record.fileName), data, writer))
            return false;
        description.assign(reinterpret_cast<const char*>(data.data()), data.size());
        // A zip must keep its exact bytes, so the terminator goes to plain text alone: 100 bytes
        // of XML become 101.
        if (!zipped)
            description.push_back('\0');
        return true;
    }
    writer->writeError("%s: Unsupported description file URL scheme: %d.\n", kFunction,
                       static_cast<int>(record.scheme));
    return false;
}

// The address keeps the names of adapters that exist at the same time apart. An address can be
// used again after an adapter is gone, so its method has to be removed with it, or the search in
// CreateFeaturesFromXML would find the old one.
std::string GetModulePropertyChangedMethodName(const GenICamAdapter* adapter) {
    // The address in the form Windows gives "%p": 16 upper-case digits.
    return FormatString("GenICamAdapter_0x%016llX_PropertyChangedStub@ii",
                        static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(adapter)));
}

// `outList` is invalid both after a failure and after a success without a valid parent;
// `outAdapter`, filled only on success, tells the two apart.
void CreateFeaturesFromXML(uint32_t& outList, LogMsgWriter* writer, GenTLProducerAdapter* producer,
                           GenTL::PORT_HANDLE modulePort, std::unique_ptr<GenTLPort>& outPort,
                           std::unique_ptr<GenICamAdapterTLI>& outAdapter, uint32_t methodList,
                           const std::string& moduleName, const std::string& listName,
                           uint16_t methodComponentId, uint32_t parent, uint16_t listComponentId,
                           uint32_t* outMethod) {
    // Set before the first early return, so that each of them reports "no list".
    outList = kInvalidHandle;
    if (!writer)
        writer = &GlobalLogWriter();
    std::string urls;
    if (GetPortURL(writer, producer, modulePort, urls) != GenTL::GC_ERR_SUCCESS)
        return;
    GenICamURLParserGenTL parser(writer);
    parser.Parse(urls);
    if (parser.GetRecords().empty())
        return;
    const GenICamURLRecord record = parser.GetRecords()[0];
    // A length of zero rules out device memory only, because a file is read whole and its record
    // needs no length.
    if (record.scheme == GenICamURLRecord::kSchemeNotSet || record.fileName.empty() ||
        (record.scheme == GenICamURLRecord::kSchemeLocal && record.length == 0))
        return;
    // Third-party names get the library as a prefix, since descriptions from all producers share
    // one cache directory and two of them may both be called "Device.xml".
    const std::string name = producer->makerExtensionsPresent_
                                 ? record.fileName
                                 : ThirdPartyDescriptionName(*producer, moduleName, record.fileName);

    // Declared in this order so that the adapter, destroyed first, never outlives the port it is
    // connected to. All five variables stand outside the try block because the cleanup after it
    // still needs them.
    std::unique_ptr<GenTLPort> port;
    std::unique_ptr<GenICamAdapterTLI> adapter;
    uint32_t list = kInvalidHandle;
    uint32_t createdMethod = kInvalidHandle;
    bool failed = false;
    try {
        port = std::make_unique<GenTLPort>(producer, modulePort);
        std::string description;
        bool zipped = false;
        if (!ReadModuleDescription(writer, record, name, *port, description, zipped))
            return;
        adapter = std::make_unique<GenICamAdapterTLI>(description, zipped, writer);
        const std::string portName =
            GetPortStringInfo(writer, producer, modulePort, GenTL::PORT_INFO_PORTNAME);
        // Has to precede CreateFeatureTree: the nodes reach the module's registers through this
        // port, which GenApi attaches to the port node of that name.
        adapter->GetNodeMap()._Connect(port.get(), portName);

        if (IsComponentValid(parent)) {
            const std::string methodName = GetModulePropertyChangedMethodName(adapter.get());
            uint32_t method = kInvalidHandle;
            if (const int32_t rc =
                    zkPropLib::SearchComponent(&method, GetListID(methodList), methodName.c_str(), 0, -1, 1))
                ThrowComponentException(methodList, rc);
            // `createdMethod` stays invalid when the search found a method, so the cleanup removes
            // just what this call added.
            if (method == kInvalidHandle)
                createdMethod = CreateMethod(adapter.get(), method, methodList, methodName,
                                             &GenICamAdapter::PropertyChangedEntry, methodComponentId);
            if (outMethod)
                *outMethod = method;
            CreateList(parent, list, listName, 0, kListFlags, listComponentId);
            SetComponentDocString(list,
                                  FormatString("This list contains features that have been extracted from "
                                               "the GenICam description file of the '%s' module of the GenTL "
                                               "producer library",
                                               moduleName.c_str()));
            SetComponentAttribute25(
                list, FormatString("Features extracted from the '%s' module of the GenTL producer library",
                                   moduleName.c_str()));
            outList = adapter->CreateFeatureTree(list, method, false, {});
        }
    } catch (const Ezk& e) {
        writer->writeError("%s: ERROR: %s(%d)\n", kFunction, e.getMessage().c_str(), e.getErrorCode());
        failed = true;
    } catch (const GenICam::GenericException& e) {
        writer->writeError("%s(%d): %s\n", kFunction, __LINE__, FormatGenApiExceptionText(e).c_str());
        failed = true;
    }
    // The list goes first because its features are bound to the method, then the method because it
    // holds the adapter's address; the adapter and port follow when the function returns.
    if (failed) {
        // Nothing that calls into the adapter may outlive it.
        RemoveComponentIfValid(list);
        RemoveComponentIfValid(createdMethod);
        // A method that was found rather than created still exists, so its handle is left in
        // place.
        if (outMethod && createdMethod != kInvalidHandle)
            *outMethod = kInvalidHandle;
        outList = kInvalidHandle;
        return;
    }
    // Ownership passes at the very end, after the last call that can throw.
    outPort = std::move(port);
    outAdapter = std::move(adapter);
}

} // namespace zk
