// The wrapper-code generator: one C++ header with a class per feature list
// and an enumeration per feature with a fixed value set, written from the
// property tree and the node maps of the open device.
#include "zkGenTL/Consumer/CodeGenerator.h"
#include "zkGenTL/Consumer/GenICamAdapterRemoteDevice.h"
#include "zkGenTL/Consumer/GenICamNodeHelpers.h"
#include "zkGenTL/Consumer/GenTLFunc.h"

#include "discovery/DeviceBase.h"
#include "driver/Driver.h"
#include "foundation/FormatString.h"
#include "foundation/LogMsgWriter.h"
#include "foundation/LogText.h"
#include "foundation/MethodGuards.h"
#include "foundation/PropertyAccess.h"
#include "genapi/GCException.h"
#include "genapi/GenApi.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace zk {
namespace {

constexpr uint32_t kInvalid = 0xFFFFFFFFu;
constexpr int32_t kTypeList = 0x20000;
constexpr int32_t kTypeMethod = 0x40000;
constexpr int32_t kTypeProperty = 0x10000;
constexpr const char* kDashes =
    "//-----------------------------------------------------------------------------\n";
constexpr const char* kParameterIndent = "\t\t\t\t\t\t\t";

std::string Quoted(const std::string& text) {
    return "\"" + EscapeStringLiteral(text) + "\"";
}

std::string EnvironmentText(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The value's GenApi node, when the component carries one.
GenApi::INode* NodeOf(uint32_t h) {
    void* p = GetComponentPointerAttribute(h);
    return p ? static_cast<GenApi::IValue*>(p)->GetNode() : nullptr;
}

template <class T>
void SortEntries(std::vector<CodeGenEnumEntry<T>>& entries) {
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        if (a.value != b.value)
            return a.value < b.value;
        return a.name < b.name;
    });
}

// The body of one enumeration: entries sorted by value, then by name.
template <class T>
void EmitEnumerationBody(std::string& text, std::vector<CodeGenEnumEntry<T>> entries, const std::string& name,
                         const std::string& suffix, const std::string& qualified,
                         std::set<std::string>& enumerators) {
    SortEntries(entries);
    for (size_t i = 0; i < entries.size(); ++i) {
        std::string entry = entries[i].name;
        std::replace(entry.begin(), entry.end(), '-', '_');
        if (i > 0)
            text += ",";
        text += "\n\t" + MakeUnique(MakeIdentifier(name + "_" + entry), enumerators) + " = " +
                FormatEnumValue(entries[i].value);
    }
    text += "\n};\n\n";
    text += "/// \\brief Defines a property for values defined by <b>" + qualified + "::T" + name + "</b>.\n";
    text += "typedef EnumProperty" + suffix + "<T" + name + "> Property" + suffix + name + ";\n";
}

std::string TrailerLine(const std::string& suffix, const std::string& name, const std::string& qualified) {
    return "PYTHON_OR_JAVA_ONLY( ENUM_PROPERTY( Property" + suffix + name + ", EnumProperty" + suffix +
           ", T" + name + ", " + qualified + ":: ) )";
}

// The enumeration's block enters the table unless one of that name is there.
template <class T>
void AddEnumeration(CodeGenerator& generator, const std::string& name,
                    std::vector<CodeGenEnumEntry<T>> entries, const std::string& suffix,
                    void (*body)(std::string&, const std::vector<CodeGenEnumEntry<T>>&, const std::string&,
                                 const std::string&, const std::string&, std::set<std::string>&)) {
    if (!generator.enumerations.count(name)) {
        std::string text;
        CGenTLFunc::EmitEnumerationHeader(text, name);
        body(text, entries, name, suffix, generator.qualifiedNamespace, generator.enumerators);
        generator.enumerations.emplace(name, std::move(text));
    }
    generator.trailerLines.push_back(TrailerLine(suffix, name, generator.qualifiedNamespace));
}

// Writes the whole text and renames it over `fileName`; the previous file
// stays as it was when anything fails.
class HeaderFile {
public:
    explicit HeaderFile(const std::string& fileName)
        : fileName_(fileName)
        , temporary_(fileName + ".XXXXXX") {
        const int fd = ::mkstemp(temporary_.data());
        if (fd < 0)
            throw EInvalidInputParameter(FormatString("Failed to create file %s", fileName.c_str()));
        // The header replaces the previous one with its mode, or is readable by all.
        struct stat previous {};
        ::fchmod(fd, ::stat(fileName.c_str(), &previous) == 0 ? (previous.st_mode & 07777) : 0644);
        file_ = ::fdopen(fd, "w");
        if (!file_) {
            ::close(fd);
            ::unlink(temporary_.c_str());
            throw EInvalidInputParameter(FormatString("Failed to create file %s", fileName.c_str()));
        }
    }
    ~HeaderFile() {
        if (file_)
            std::fclose(file_);
        if (!committed_)
            ::unlink(temporary_.c_str());
    }
    HeaderFile(const HeaderFile&) = delete;
    HeaderFile& operator=(const HeaderFile&) = delete;

    void Write(const std::string& text) {
        if (!text.empty() && std::fwrite(text.data(), 1, text.size(), file_) != text.size())
            Fail();
    }
    void Commit() {
        const bool failed = std::fflush(file_) != 0 || std::ferror(file_);
        const bool closeFailed = std::fclose(file_) != 0;
        file_ = nullptr;
        if (failed || closeFailed)
            Fail();
        if (std::rename(temporary_.c_str(), fileName_.c_str()) != 0)
            Fail();
        committed_ = true;
    }

private:
    [[noreturn]] void Fail() {
        const int error = errno;
        throw EInvalidInputParameter(
            FormatString("Failed to write file %s: %s", fileName_.c_str(), std::strerror(error)));
    }
    std::string fileName_;
    std::string temporary_;
    FILE* file_ = nullptr;
    bool committed_ = false;
};

} // namespace

// ---- the list "CodeGeneration" ---------------------------------------------------------

void CGenTLFunc::CreateCodeGenerationList(uint32_t system) {
    deviceDescriptionName_ = MakeDeviceDescriptionName();
    uint32_t list = kInvalid;
    CreateList(system, list, "CodeGeneration", 0, 3, 0xFFFF);
    SetComponentDocString(list,
                          "This list contains features that can be used to create C++ wrapper code classes "
                          "from the GenICam XML file used to open this device for the interface layout "
                          "used for opening.");
    std::string folder = EnvironmentText("HALVORA_ACQUIRE_DIR");
    if (folder.empty())
        folder = EnvironmentText("HALVORA_ACQUIRE_SOURCE_DIR");
    uint32_t fileName = kInvalid;
    CreateProperty(list, fileName, "OutputFileName", ZKPROP_KIND_TEXT, 7, 1, "", 0);
    WriteStringProperty(fileName, FormatString("%s/Halvora_CPP/Halvora_acquire_%s_%s.h", folder.c_str(),
                                               MakeFileNameComponent(GetLayoutNamespace()).c_str(),
                                               MakeFileNameComponent(deviceDescriptionName_).c_str()));
    SetComponentDocString(
        fileName, "This property must contain a valid file name when starting the code generation process. "
                  "After a successful code generation this file will contain all the generated wrapper code. "
                  "Please note that the default path and file name used here might need adjustment on some "
                  "systems as you might not have write rights at this location.");
    zkPropValue instance{};
    instance.kind = ZKPROP_KIND_POINTER;
    instance.v.p = this;
    uint32_t method = kInvalid;
    CreateMethodInList(list, method, "GenerateCode@i", &CGenTLFunc::GenerateCodeStub, instance, 1, 1, 1);
    SetComponentDocString(method,
                          "Calling this function will create wrapper code that maps GenICam features to "
                          "Halvora Acquire properties. Please note that the default path and file name "
                          "used by 'OutputFileName' might need adjustment on some systems as you might "
                          "not have write rights at this location.");
    uint32_t lastResult = kInvalid;
    CreateProperty(list, lastResult, "LastResult", ZKPROP_KIND_TEXT, 5, 1, "", 2);
    SetComponentDocString(lastResult,
                          "This property will contain the result of the last code generation run.");
}

std::string CGenTLFunc::MakeDeviceDescriptionName() {
    std::string vendor, model;
    int major = 0;
    try {
        GenApi::INodeMap* map = adapter_ ? adapter_->GetNodeMap()._Ptr : nullptr;
        GenApi::CDeviceInfoPtr info(map);
        if (info.IsValid()) {
            vendor = info->GetVendorName().c_str();
            model = info->GetModelName().c_str();
            GenApi::Version_t version{};
            info->GetDeviceVersion(version);
            major = version.Major;
        }
    } catch (const GenICam::GenericException&) {
        // A description without device information gives an empty name.
    }
    return FormatString("%s_%s_%d", vendor.c_str(), model.c_str(), major);
}

std::string CGenTLFunc::GetLayoutNamespace() const {
    return ReadStringProperty(GetDriver()->GetDevice()->GetEntry(DeviceBase::kInterfaceLayout));
}

std::string CGenTLFunc::GetQualifiedWrapperTypeName(const std::string& layoutNamespace) const {
    return FormatString("Halvora::acquire::%s::%s", MakeIdentifier(layoutNamespace).c_str(),
                        MakeIdentifier(deviceDescriptionName_).c_str());
}

int32_t CGenTLFunc::GenerateCodeStub(const zkPropCallContext* call, zkPropValue* params, int32_t count,
                                     zkPropValue* result) {
    return ObjectHandlerCall(&CGenTLFunc::GenerateCodeHandler, call, params, count, result);
}

int32_t CGenTLFunc::GenerateCodeHandler(const zkPropCallContext* call, zkPropValue*, int32_t,
                                        zkPropValue* result) {
    const int32_t status = OnGenerateCode(call ? call->method : kInvalid);
    result->kind = ZKPROP_KIND_INT32;
    result->v.i32 = status;
    return status;
}

// ---- the run -----------------------------------------------------------------------------

int32_t CGenTLFunc::OnGenerateCode(uint32_t method) {
    const char* const function = "zk::CGenTLFunc::OnGenerateCode";
    // "OutputFileName" and "LastResult" stand beside the method in its list.
    const uint32_t fileNameEntry = (method & 0xFFFF0000u) | 0;
    const uint32_t lastResultEntry = (method & 0xFFFF0000u) | 2;
    try {
        try {
            const std::string fileName = ReadStringProperty(fileNameEntry);
            if (fileName.empty())
                throw EInvalidInputParameter("No file name specified");
            HeaderFile file(fileName);
            const std::string guard = MakeIncludeGuard(fileName);
            CodeGenerator generator;
            // A class called so would hide the namespaces the header names.
            generator.classNames = {"Halvora", "std"};
            generator.layoutNamespace = GetLayoutNamespace();
            generator.qualifiedNamespace = GetQualifiedWrapperTypeName(generator.layoutNamespace);
            const std::string layout = MakeIdentifier(generator.layoutNamespace);
            const std::string device = MakeIdentifier(deviceDescriptionName_);

            std::string text;
            text += kDashes;
            text += "#ifndef " + guard + "\n";
            text += "#ifndef DOXYGEN_SHOULD_SKIP_THIS\n";
            text += "#\tdefine " + guard + " " + guard + "\n";
            text += "#endif // #ifndef DOXYGEN_SHOULD_SKIP_THIS\n";
            text += kDashes;
            text += "// AUTOMATICALLY GENERATED CODE. DO NOT EDIT!!!\n";
            text += "\n";
            text += "#include <Halvora_CPP/Halvora_acquire.h>\n";
            text += "\n";
            text += "namespace Halvora {\n";
            text += "\tnamespace acquire {\n";
            text += "\t\tnamespace " + layout + " {\n";
            text += "\t\t\tnamespace " + device + " {\n";
            text += "\n";

            GenerateCodeForDriverLists(generator);

            std::string typedefs;
            for (const auto& [name, block] : generator.enumerations) {
                text += block + "\n";
                typedefs += "\ttypedef enum T" + name + " T" + name + ";\n";
            }
            text += "\n#if !defined(DOXYGEN_SHOULD_SKIP_THIS) && !defined(WRAP_ANY)\n";
            text += typedefs;
            text += "#endif // #if !defined(DOXYGEN_SHOULD_SKIP_THIS) && !defined(WRAP_ANY)\n\n";

            for (const CodeGenClassRecord& record : generator.classes)
                text += ClassText(record, layout, device);

            text += "\t\t\t} // namespace " + device + "\n";
            text += "\t\t} // namespace " + layout + "\n";
            text += "\t} // namespace acquire\n";
            text += "} // namespace Halvora\n";
            text += "\n";
            for (const std::string& line : generator.trailerLines)
                text += line + "\n";
            text += "\n";
            text += "#endif // " + guard + "\n";

            file.Write(text);
            file.Commit();
            WriteStringProperty(
                lastResultEntry,
                FormatString("Successfully generated code. Result has been written to file %s",
                             fileName.c_str()));
            return 0;
        } catch (const GenICam::GenericException& e) {
            const std::string message = e.GetDescription();
            TryWriteStringProperty(lastResultEntry, message);
            GetLogWriter()->writeError("%s(%d): %s.\n", function, 1818,
                                       ReplaceXMLSpecialChars(message, '#').c_str());
            detail::SetGuardLastError(-2122, message);
            return -2122;
        }
    } catch (const Ezk& e) {
        const std::string message = e.getMessage();
        TryWriteStringProperty(lastResultEntry, message);
        GetLogWriter()->writeError("%s(%d): %s.\n", function, 1812,
                                   ReplaceXMLSpecialChars(message, '#').c_str());
        detail::SetGuardLastError(e.getErrorCode(), message);
        return e.getErrorCode();
    }
}

std::string CGenTLFunc::ClassText(const CodeGenClassRecord& record, const std::string& layout,
                                  const std::string& device) {
    std::string text;
    text += kDashes;
    text += "/// \\brief " + record.brief + "\n";
    text += "class " + record.className + " : public Halvora::acquire::ComponentCollection\n";
    text += kDashes;
    text += "{\n";
    text += "public:\n";
    text += "\t/// \\brief Constructs a new <b>Halvora::acquire::" + layout + "::" + device +
            "::" + record.className + "</b> object.\n";
    text += "\texplicit " + record.className +
            "(\t/// A pointer to a <b>Halvora::acquire::Device</b> object obtained from a "
            "<b>Halvora::acquire::DeviceManager</b> object.\n";
    text += std::string(kParameterIndent) + "Halvora::acquire::Device* pDev";
    if (!record.indexPrefix.empty()) {
        text += ",\n";
        text +=
            std::string(kParameterIndent) +
            "/// The \\a index of the instance this object shall be created for. Passing an invalid index "
            "will raise an exception.\n";
        text += std::string(kParameterIndent) + "int index";
    }
    if (record.settingBound) {
        text += ",\n";
        text += std::string(kParameterIndent) +
                "/// The name of the driver internal setting to access with this "
                "instance.\n";
        text += std::string(kParameterIndent) +
                "/// A list of valid setting names can be obtained by a call to\n";
        text += std::string(kParameterIndent) +
                "/// <b>Halvora::acquire::FunctionInterface::getAvailableSettings</b>, new\n";
        text += std::string(kParameterIndent) + "/// settings can be created with the function\n";
        text +=
            std::string(kParameterIndent) + "/// <b>Halvora::acquire::FunctionInterface::createSetting</b>\n";
        text += std::string(kParameterIndent) + "const std::string& settingName = \"Base\"";
    }
    text += " ) : Halvora::acquire::ComponentCollection(pDev)";
    text += record.memberInitialisers;
    text += "\n\t{\n";
    text += record.locatorLines;
    text += record.bindingLines;
    text += "\t}\n";
    text += "\t// *INDENT-OFF*\n";
    text += "\tPYTHON_OR_JAVA_ONLY(%immutable;)\n";
    text += "\t// *INDENT-ON*\n";
    text += record.memberDeclarations;
    text += "\t// *INDENT-OFF*\n";
    text += "\tPYTHON_OR_JAVA_ONLY(%mutable;)\n";
    text += "\t// *INDENT-ON*\n";
    text += "};\n";
    text += "\n";
    return text;
}

// ---- which lists -------------------------------------------------------------------------

void CGenTLFunc::GenerateCodeForDriverLists(CodeGenerator& generator) {
    const uint32_t info = GetCustomInfoList();
    if (info != kInvalid && IsComponentValid(info))
        GenerateCodeForList(info, generator, "dltInfo", "");
    for (uint16_t position : {uint16_t(5), uint16_t(6)}) {
        const uint32_t entry = SystemEntry(position);
        if (entry != kInvalid)
            GenerateCodeForList(entry, generator, "dltSystemSettings", "");
    }
    GenerateCodeForLists(generator);
}

void CGenTLFunc::GenerateCodeForList(uint32_t list, CodeGenerator& generator, const std::string& locator,
                                     const std::string& indexPrefix) {
    // A class needs a list to stand for; anything else would leave a class
    // without a name in the header.
    if (list == kInvalid || !IsComponentValid(list) || GetComponentType(list) != kTypeList)
        return;
    CodeGenClassRecord record;
    record.settingBound = locator == "dltSetting";
    record.indexPrefix = indexPrefix;
    record.locatorLines = "\t\tHalvora::acquire::DeviceComponentLocator locator(pDev, " + locator +
                          (record.settingBound ? ", settingName" : "") + ");\n";
    if (!indexPrefix.empty()) {
        record.locatorLines += "\t\tstd::ostringstream oss;\n";
        record.locatorLines += "\t\toss << " + Quoted(indexPrefix) + " << index;\n";
        record.locatorLines +=
            "\t\tlocator = Halvora::acquire::DeviceComponentLocator(locator.findComponent( "
            "oss.str() ));\n";
    } else {
        record.locatorLines +=
            "\t\tlocator = Halvora::acquire::DeviceComponentLocator(locator.findComponent( " +
            Quoted(GetComponentName(list)) + " ));\n";
    }
    record.brief = CommentLines(GetComponentDocString(list), true).front();
    record.className = MakeUnique(MakeIdentifier(GetComponentName(list)), generator.classNames);
    // A member may not take the class's name, nor a name the constructor
    // uses for something else.
    record.memberNames = {record.className, "Halvora",     "std",     "pDev",
                          "index",          "settingName", "locator", "oss"};
    if (void* p = GetComponentPointerAttribute(list)) {
        GenApi::INode* node = static_cast<GenApi::IValue*>(p)->GetNode();
        if (auto* category = dynamic_cast<GenApi::ICategory*>(node))
            EmitMembersFromCategory(category, record, generator);
    } else if (GetComponentParam12(list) > 0) {
        EmitMembersFromList(GetFirstChild(list), record, generator);
    }
    generator.classes.push_back(std::move(record));
}

void CGenTLFunc::EmitMembersFromList(uint32_t first, CodeGenClassRecord& record, CodeGenerator& generator) {
    for (uint32_t h = first; h != kInvalid && IsComponentValid(h); h = GetNextSibling(h)) {
        if (GetComponentType(h) == kTypeList) {
            if (GetComponentParam12(h) > 0)
                EmitMembersFromList(GetFirstChild(h), record, generator);
        } else {
            EmitMemberFromProperty(h, record, generator);
        }
    }
}

void CGenTLFunc::EmitMembersFromCategory(GenApi::ICategory* category, CodeGenClassRecord& record,
                                         CodeGenerator& generator) {
    GenApi::FeatureList_t features;
    category->GetFeatures(features);
    for (GenApi::IValue* feature : features) {
        GenApi::INode* node = feature->GetNode();
        if (node->GetPrincipalInterfaceType() == GenApi::intfICategory)
            EmitMembersFromCategory(dynamic_cast<GenApi::ICategory*>(node), record, generator);
        else
            EmitMemberFromNode(node, record, generator);
    }
}

// ---- members -----------------------------------------------------------------------------

void CGenTLFunc::EmitMemberFromProperty(uint32_t property, CodeGenClassRecord& record,
                                        CodeGenerator& generator) {
    const std::string name = GetComponentName(property);
    GenApi::INode* node = NodeOf(property);
    const int32_t type = GetComponentType(property);
    if (node && node->GetPrincipalInterfaceType() == GenApi::intfIEnumeration) {
        EmitEnumerationFromNode(dynamic_cast<GenApi::IEnumeration*>(node), name, generator);
    } else if ((type & kTypeProperty) && GetComponentParam7(property) > 0) {
        const std::string enumName = MakeIdentifier(name);
        if (type == 0x10001) {
            std::vector<CodeGenEnumEntry<int32_t>> entries;
            for (const auto& [text, value] : GetTranslationDictionaryInt(property))
                entries.push_back({text, value});
            AddEnumeration<int32_t>(generator, enumName, entries, "I", &EmitEnumerationBodyInt);
        } else if (type == 0x10002) {
            std::vector<CodeGenEnumEntry<double>> entries;
            for (const auto& [text, value] : GetTranslationDictionaryDouble(property))
                entries.push_back({text, value});
            AddEnumeration<double>(generator, enumName, entries, "F", &EmitEnumerationBodyDouble);
        } else {
            std::vector<CodeGenEnumEntry<int64_t>> entries;
            for (const auto& [text, value] : GetTranslationDictionary(property))
                entries.push_back({text, value});
            AddEnumeration<int64_t>(generator, enumName, entries, "I64", &EmitEnumerationBodyInt64);
        }
    }
    std::string member;
    EmitMemberBinding(member, name, record);
    if (!node || !EmitMemberComment(node, record)) {
        const std::string doc = GetComponentDocString(property);
        if (!doc.empty())
            for (const std::string& line : CommentLines(doc, false))
                record.memberDeclarations += "\t/// " + line + "\n";
    }
    record.memberDeclarations += "\t" + GetMemberTypeForProperty(property) + " " + member + ";\n";
}

void CGenTLFunc::EmitMemberFromNode(GenApi::INode* node, CodeGenClassRecord& record,
                                    CodeGenerator& generator) {
    const bool isCommand = dynamic_cast<GenApi::ICommand*>(node) != nullptr;
    const std::string name =
        isCommand ? GetCommandMethodNameAndSignature(node) : std::string(node->GetName().c_str());
    if (auto* enumeration = dynamic_cast<GenApi::IEnumeration*>(node)) {
        EmitEnumerationFromNode(enumeration, name, generator);
    } else if (node->GetPrincipalInterfaceType() == GenApi::intfIBoolean) {
        AddEnumeration<int32_t>(generator, MakeIdentifier(name), {{"0", 0}, {"1", 1}}, "I",
                                &EmitEnumerationBodyInt);
    }
    std::string member;
    EmitMemberBinding(member, name, record);
    EmitMemberComment(node, record);
    record.memberDeclarations += "\t" + GetMemberTypeForNode(node) + " " + member + ";\n";
}

void CGenTLFunc::EmitEnumerationFromNode(GenApi::IEnumeration* enumeration, const std::string& name,
                                         CodeGenerator& generator) {
    if (!enumeration)
        return;
    GenApi::NodeList_t nodes;
    enumeration->GetEntries(nodes);
    std::vector<CodeGenEnumEntry<int64_t>> entries;
    for (GenApi::INode* n : nodes)
        if (auto* entry = dynamic_cast<GenApi::IEnumEntry*>(n))
            entries.push_back({std::string(entry->GetSymbolic().c_str()), entry->GetValue()});
    if (entries.empty())
        return;
    AddEnumeration<int64_t>(generator, MakeIdentifier(name), entries, "I64", &EmitEnumerationBodyInt64);
}

void CGenTLFunc::EmitMemberBinding(std::string& memberName, const std::string& featureName,
                                   CodeGenClassRecord& record) {
    memberName = MakeUnique(MakeIdentifier(MakeMemberName(featureName)), record.memberNames);
    record.memberInitialisers += ",\n\t\t" + memberName + "()";
    record.bindingLines += "\t\tlocator.bindComponent( " + memberName + ", " + Quoted(featureName) + " );\n";
}

bool CGenTLFunc::EmitMemberComment(GenApi::INode* node, CodeGenClassRecord& record) {
    if (!node)
        return false;
    const std::string toolTip = CommentLines(node->GetToolTip().c_str(), true).front();
    if (!toolTip.empty())
        record.memberDeclarations += "\t/// \\brief " + toolTip + ".\n\t///\n";
    const std::string description = node->GetDescription().c_str();
    if (!description.empty())
        for (const std::string& line : CommentLines(description, false))
            record.memberDeclarations += "\t/// " + line + "\n";
    return true;
}

// ---- enumerations ------------------------------------------------------------------------

void CGenTLFunc::EmitEnumerationHeader(std::string& text, const std::string& name) {
    text += kDashes;
    text += "enum T" + name + "\n";
    text += kDashes;
    text += "{";
}

void CGenTLFunc::EmitEnumerationBodyInt(std::string& text,
                                        const std::vector<CodeGenEnumEntry<int32_t>>& entries,
                                        const std::string& name, const std::string& suffix,
                                        const std::string& qualified, std::set<std::string>& enumerators) {
    EmitEnumerationBody(text, entries, name, suffix, qualified, enumerators);
}

void CGenTLFunc::EmitEnumerationBodyDouble(std::string& text,
                                           const std::vector<CodeGenEnumEntry<double>>& entries,
                                           const std::string& name, const std::string& suffix,
                                           const std::string& qualified, std::set<std::string>& enumerators) {
    EmitEnumerationBody(text, entries, name, suffix, qualified, enumerators);
}

void CGenTLFunc::EmitEnumerationBodyInt64(std::string& text,
                                          const std::vector<CodeGenEnumEntry<int64_t>>& entries,
                                          const std::string& name, const std::string& suffix,
                                          const std::string& qualified, std::set<std::string>& enumerators) {
    EmitEnumerationBody(text, entries, name, suffix, qualified, enumerators);
}

// ---- member types ------------------------------------------------------------------------

std::string CGenTLFunc::GetMemberTypeForProperty(uint32_t property) {
    const int32_t type = GetComponentType(property);
    const bool table =
        (type & kTypeProperty) && type != 0x10004 && type != 0x10003 && GetComponentParam7(property) > 0;
    const std::string name = table ? MakeIdentifier(GetComponentName(property)) : std::string();
    GenApi::INode* node = NodeOf(property);
    if (node && node->GetPrincipalInterfaceType() == GenApi::intfIEnumeration)
        return "PropertyI64" + MakeIdentifier(GetComponentName(property));
    switch (type) {
    case 0x10001:
        return "PropertyI" + name;
    case 0x10002:
        return "PropertyF" + name;
    case 0x10005:
        return "PropertyI64" + name;
    case 0x10004:
        return "PropertyS";
    case 0x10003:
        return "PropertyPtr";
    case kTypeList:
        return "ComponentList";
    case kTypeMethod:
        return "Method";
    default:
        return "UNKNOWN-DATA_TYPE";
    }
}

std::string CGenTLFunc::GetMemberTypeForNode(GenApi::INode* node) {
    switch (node->GetPrincipalInterfaceType()) {
    case GenApi::intfIInteger:
        return "PropertyI64";
    case GenApi::intfIBoolean:
        return "PropertyI" + MakeIdentifier(node->GetName().c_str());
    case GenApi::intfICommand:
        return "Method";
    case GenApi::intfIFloat:
        return "PropertyF";
    case GenApi::intfIString:
    case GenApi::intfIRegister:
        return "PropertyS";
    case GenApi::intfIEnumeration:
        return "PropertyI64" + MakeIdentifier(node->GetName().c_str());
    default:
        return "UNKNOWN-DATA_TYPE";
    }
}

} // namespace zk
