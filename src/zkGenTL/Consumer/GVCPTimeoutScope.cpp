/*
 * The constructor saves the device's current value through the producer's function pointers and
 * then writes the new one; the destructor writes the saved value back. Both ends depend on the
 * producer having the maker's extensions and a set function, and each end tests this for itself,
 * so without them nothing is written at either. The adapter and the device handle are used again
 * in the destructor, so both must still be valid when the scope ends.
 */
#include "zkGenTL/Consumer/GVCPTimeoutScope.h"

#include "foundation/LogMsgWriter.h"
#include "zkGenTL/Consumer/GenTLProducerAdapter.h"

namespace zk {

GVCPTimeoutScope::GVCPTimeoutScope(uint32_t newTimeout, GenTLProducerAdapter* adapter, GenTL::DEV_HANDLE hDev,
                                   LogMsgWriter* logWriter)
    : adapter_(adapter)
    , hDev_(hDev)
    , logWriter_(logWriter) {
    try {
        if (!adapter_->makerExtensionsPresent_) {
            if (logWriter_)
                logWriter_->writeInformation(
                    "%s: This GenTL producer(%s) does not allow to configure the GVCP message timeout.\n",
                    "zk::GVCPTimeoutScope::GVCPTimeoutScope", adapter_->GetProducerName().c_str());
            return;
        }
        const char* const function = "zk::GVCPTimeoutScope::GVCPTimeoutScope";
        // Read into a value of our own: a failing producer may have written
        // into it, and then the default of 200 must be restored.
        GenTL::INFO_DATATYPE dataType = GenTL::INFO_DATATYPE_UNKNOWN;
        uint32_t current = 0;
        size_t bufSize = sizeof(current);
        const GenTL::GC_ERROR rc = adapter_->pDevGetInfo_(hDev_, GenTL::DEVICE_INFO_GVCP_MESSAGE_TIMEOUT,
                                                          &dataType, &current, &bufSize);
        // Only a successful read replaces oldTimeout_. With a device at 500 the destructor writes
        // 500 back; after a failed read it writes 200.
        if (rc == GenTL::GC_ERR_SUCCESS)
            oldTimeout_ = current;
        else
            adapter_->LogProducerCallError(
                function, "pDevGetInfo_",
                "( hDev_, GenTL::DEVICE_INFO_GVCP_MESSAGE_TIMEOUT, &dataType, &oldTimeout_, &bufSize )", rc);
        // The read has already happened here, so GetOldTimeout gives the device's value even when
        // there is no set function and nothing is changed.
        if (!adapter_->pTLIZK_DevSetParam_)
            return;
        const uint32_t tempTimeout = newTimeout;
        if (const GenTL::GC_ERROR set = adapter_->pTLIZK_DevSetParam_(
                hDev_, GenTL::DEVICE_INFO_GVCP_MESSAGE_TIMEOUT, &tempTimeout, sizeof(tempTimeout));
            set != GenTL::GC_ERR_SUCCESS)
            adapter_->LogProducerCallError(
                function, "pTLIZK_DevSetParam_",
                "( hDev_, GenTL::DEVICE_INFO_GVCP_MESSAGE_TIMEOUT, &tempTimeout, sizeof( tempTimeout ) )",
                set);
    } catch (...) {
        // A line that could not be formatted is lost; the scope goes on.
    }
}

GVCPTimeoutScope::~GVCPTimeoutScope() {
    if (!adapter_->makerExtensionsPresent_ || !adapter_->pTLIZK_DevSetParam_)
        return;
    // Destructors are noexcept by default, so an exception from the logging would end the program
    // if it got past this block.
    try {
        if (const GenTL::GC_ERROR rc = adapter_->pTLIZK_DevSetParam_(
                hDev_, GenTL::DEVICE_INFO_GVCP_MESSAGE_TIMEOUT, &oldTimeout_, sizeof(oldTimeout_));
            rc != GenTL::GC_ERR_SUCCESS)
            adapter_->LogProducerCallError(
                "zk::GVCPTimeoutScope::~GVCPTimeoutScope", "pTLIZK_DevSetParam_",
                "( hDev_, GenTL::DEVICE_INFO_GVCP_MESSAGE_TIMEOUT, &oldTimeout_, sizeof( oldTimeout_ ) )",
                rc);
    } catch (...) {
    }
}

} // namespace zk
