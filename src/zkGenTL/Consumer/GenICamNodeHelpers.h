// Small operations on GenApi nodes that the GenICam adapter, the device
// functions and the enumerator share: safe readers, representation and
// visibility translation, node look-ups, feature filters and command
// execution.
//
// The safe readers and look-ups catch GenICam exceptions and return their
// fallback; every other function lets GenICam exceptions pass.
#pragma once

#include "genapi/GenApi.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace zk {

// One row of the standard category table.
struct StandardCategory {
    int number;
    const char* name;
    const char* displayName;
};
// The 15 standard categories, in number order.
const std::vector<StandardCategory>& GetStandardCategoryTable();

// "0x%llx", "0x%08llx", "0x%012llx" for HexNumber, IPV4Address, MACAddress.
std::string GetHexFormatForRepresentation(GenApi::ERepresentation representation);
int32_t TranslateGenApiRepresentation(GenApi::ERepresentation representation);
int32_t GetNodeRepresentation(GenApi::INode* node);
int32_t GetNodeVisibility(GenApi::INode* node);

int64_t GetIntegerMinSafe(const GenApi::CIntegerPtr& node);
int64_t GetIntegerMaxSafe(const GenApi::CIntegerPtr& node);
int64_t GetIntegerIncSafe(const GenApi::CIntegerPtr& node);
double GetFloatMinSafe(const GenApi::CFloatPtr& node);
double GetFloatMaxSafe(const GenApi::CFloatPtr& node);
bool IsValueCacheStale(GenApi::IValue* value);

// Removes the component of that handle's name from the list (no-op for ~0
// or a component that is gone).
void RemoveComponentFromList(uint32_t list, uint32_t component);

// The shortest decimal text that reads back as the same double.
std::string FormatDoubleText(double value);

std::string GetCommandMethodNameAndSignature(GenApi::INode* node);
// Executes the command with verification and waits up to count + 1 done
// tests, `sleepMs` apart. True when it was executed and reported done.
bool ExecuteCommandAndWait(GenApi::ICommand* command, uint32_t count, uint32_t sleepMs);

bool DeregisterNodeCallback(GenApi::INode* node, GenApi::CallbackHandleType& callback);

GenApi::INode* GetNodeIfImplemented(GenApi::CNodeMapRef& map, const std::string& name);
GenApi::INode* GetNodeOrAlternative(GenApi::CNodeMapRef& map, const std::string& name,
                                    const std::string& alternative);
GenApi::INode* GetFirstImplementedNode(GenApi::CNodeMapRef& map, const std::string& name,
                                       const std::vector<std::string>& alternatives);
GenApi::IEnumEntry* GetEnumEntryByNameOrAlternative(const GenApi::CEnumerationPtr& enumeration,
                                                    const std::string& name, const std::string& alternative);

size_t RemoveFeaturesWithAccessMode(const GenApi::value_vector& features, GenApi::value_vector& out,
                                    GenApi::EAccessMode mode);
size_t RemoveSkippedFeatures(const GenApi::value_vector& features, GenApi::value_vector& out,
                             const std::set<std::string>& names);
size_t GetUnselectedFeatures(const GenApi::value_vector& features, GenApi::value_vector& out);

// "GenApi exception: <description with '"', '<', '>', '&' as '#'>.<tail>"
std::string FormatGenApiExceptionText(const GenICam::GenericException& e, const std::string& tail = "");

} // namespace zk
