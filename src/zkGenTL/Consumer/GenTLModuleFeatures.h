// The feature trees of GenTL producer modules (system, interface, device,
// data stream): each module's own description file, mirrored through a
// GenICamAdapterTLI over the module's port.
//
// Thread safety: called on the thread that opens the module; the results
// belong to the caller.
#pragma once

#include "gentl/GenTL.h"
#include "propstore/zkPropHandling.h"
#include "zkGenTL/Consumer/GenICamAdapter.h"
#include "zkGenTL/Consumer/GenICamURLParser.h"
#include "zkGenTL/Consumer/GenTLPort.h"

#include <cstdint>
#include <memory>
#include <string>

namespace zk {

class GenTLProducerAdapter;
class LogMsgWriter;

// Creates the method `nameWithSignature` with `entry` in the list behind
// `list`, its calls carrying {3, user} first; `out` gets it. Throws the
// zk::Ezk of a failed store call.
uint32_t CreateMethod(void* user, uint32_t& out, uint32_t list, const std::string& nameWithSignature,
                      zkPropMethodFn entry, uint16_t componentId);

// The description a module's URL record names: `record.length` bytes read
// through `port` from `record.address` (device memory; cached under `name`;
// zipped when the data is a zip archive), or the whole file of a file URL
// (`name` must have an extension; zipped for "zip"; plain text gets a NUL).
// False (logged) for another scheme, a length beyond 64 MiB or a file that
// cannot be read. Port failures pass as exceptions.
bool ReadModuleDescription(LogMsgWriter* writer, const GenICamURLRecord& record, const std::string& name,
                           GenApi::IPort& port, std::string& description, bool& zipped);

// The name of a producer-module adapter's changed method.
std::string GetModulePropertyChangedMethodName(const GenICamAdapter* adapter);

// Loads the description of the module behind `modulePort` (its first URL:
// device memory or a file), builds an adapter connected to the module's
// port and, when `parent` names an existing component, publishes the
// module's features as the list `listName` below it, bound to the changed
// method "GenICamAdapter_0x<address>_PropertyChangedStub@ii" in `methodList`.
//
// `outList` gets the list, or ~0 when nothing was published. On success
// `outPort` and `outAdapter` receive the port and the adapter, which the
// caller owns; it removes the list and the method before it deletes the
// adapter. On failure (logged) nothing is left behind and the out pointers
// stay untouched.
void CreateFeaturesFromXML(uint32_t& outList, LogMsgWriter* writer, GenTLProducerAdapter* producer,
                           GenTL::PORT_HANDLE modulePort, std::unique_ptr<GenTLPort>& outPort,
                           std::unique_ptr<GenICamAdapterTLI>& outAdapter, uint32_t methodList,
                           const std::string& moduleName, const std::string& listName,
                           uint16_t methodComponentId, uint32_t parent, uint16_t listComponentId,
                           uint32_t* outMethod);

} // namespace zk
