// Commands: a command node is the method "Name@i"; calling it executes the
// command and waits until the device reports it done.
#include "zkGenTL/Consumer/GenICamAdapter.h"

#include "foundation/FormatString.h"
#include "foundation/LogMsgWriter.h"
#include "foundation/LogText.h"
#include "foundation/MethodGuards.h"
#include "zkGenTL/Consumer/GenICamAdapterScopes.h"
#include "zkGenTL/Consumer/GenTLErrors.h"

namespace zk {

using namespace GenApi;

namespace {

constexpr int32_t kStatusInvalidPointer = -2122;
constexpr int32_t kStatusNoWriteAccess = -2128;
constexpr int32_t kStatusNotDone = -2136;

} // namespace

// For a command without a registered handler, CreateElementComponent makes the adapter the
// method's single context value, and it arrives here as params[0]. The cast back is valid only
// while creation stores a GenICamAdapter pointer together with this entry.
int32_t GenICamAdapter::CommandMethodEntry(const zkPropCallContext* call, zkPropValue* params, int32_t count,
                                           zkPropValue*) {
    if (!call || count < 1 || !params || params[0].kind != ZKPROP_KIND_POINTER || !params[0].v.p)
        return kGuardNoObject;
    try {
        return static_cast<GenICamAdapter*>(params[0].v.p)->ExecuteCommand(call->method);
    } catch (...) {
        // ExecuteCommand reports its own failures; this is the last line
        // before the C boundary.
        return kGuardInternalError;
    }
}

// Each failing branch only fills in the message, the codes and its line; logging and the last
// error are handled once at the end. After a success the store's last error stays as it was.
int32_t GenICamAdapter::ExecuteCommand(uint32_t method) {
    static const char* const kFunction = "zk::GenICamAdapter::ExecuteCommand";
    int32_t status = 0;
    // status is returned to the caller, lastError goes to the store. They can differ only after an
    // Ezk: the caller gets the translated code, the store -2136.
    int32_t lastError = 0;
    std::string message;
    int line = 0;
    try {
        // The smart pointer casts to the command interface, so a missing pointer or a node of
        // another type ends in the invalid branch.
        CCommandPtr command = ReadValuePointer(method);
        if (!command.IsValid()) {
            message = "Invalid command pointer";
            status = lastError = kStatusInvalidPointer;
            line = __LINE__;
        } else if (IsWritable(command->GetAccessMode())) {
            // Count and interval are loaded for each call, 5 and 100 by default. A false result
            // covers both a failed command and one not done in time.
            if (!ExecuteCommandAndWait(command, methodPollingCount_.load(), methodPollingInterval_.load())) {
                message = FormatString("Execution of command '%s' failed or took very long",
                                       command->GetNode()->GetName().c_str());
                status = lastError = kStatusNotDone;
                line = __LINE__;
            }
        } else {
            message = FormatString("Failed to execute command '%s'(no write access)",
                                   command->GetNode()->GetName().c_str());
            status = lastError = kStatusNoWriteAccess;
            line = __LINE__;
        }
    } catch (const Ezk& e) {
        message = FormatString("%s(%d)", e.getMessage().c_str(), e.getErrorCode());
        lastError = kStatusNotDone;
        status = TranslateGenTLError(e.getErrorCode());
        line = __LINE__;
    } catch (const GenICam::GenericException& e) {
        message = ReplaceXMLSpecialChars(e.GetDescription(), '#');
        status = lastError = kStatusInvalidPointer;
        line = __LINE__;
    }
    if (!message.empty()) {
        writer_->writeError("%s(%d): %s.\n", kFunction, line, message.c_str());
        zkPropLib::SetLastError(lastError, message.c_str());
    }
    return status;
}

} // namespace zk
