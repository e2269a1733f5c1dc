#include "foundation/ComponentException.h"

#include "propstore/zkPropHandling.h"

#include <vector>

namespace zk {
namespace {

// The leaves whose message is built from the component's name; the others
// take the store's last-error text, or have a fixed message.
bool MessageNeedsName(int32_t status) {
    switch (status) {
    case -2000:
    case -2001:
    case -2002:
    case -2003:
    case -2005:
    case -2013:
    case -2015:
    case -2016:
    case -2026:
    case -2031:
    case -2033:
    case -2034:
        return true;
    default:
        return status > -2000 || status < -2038 || status == -2007 || status == -2011 || status == -2028 ||
               status == -2030;
    }
}

[[noreturn]] void ThrowLeaf(int32_t status, const std::string& text) {
    switch (status) {
    case ENotAList::kCode:
        throw ENotAList(text);
    case ENotAProperty::kCode:
        throw ENotAProperty(text);
    case ENotAMethod::kCode:
        throw ENotAMethod(text);
    case ENoReadRights::kCode:
        throw ENoReadRights(text);
    case ENoWriteRights::kCode:
        throw ENoWriteRights(text);
    case ENoModifySizeRights::kCode:
        throw ENoModifySizeRights(text);
    case EIncompatibleComponents::kCode:
        throw EIncompatibleComponents(text);
    case EUnsupportedParameter::kCode:
        throw EUnsupportedParameter();
    case ESizeMismatch::kCode:
        throw ESizeMismatch(text);
    case EImplementationMissing::kCode:
        throw EImplementationMissing(text);
    case EInvalidValue::kCode:
        throw EInvalidValue(text);
    case ETranslationTableCorrupted::kCode:
        throw ETranslationTableCorrupted(text);
    case EValIDOutOfBounds::kCode:
        throw EValIDOutOfBounds(text);
    case ETranslationTableNotDefined::kCode:
        throw ETranslationTableNotDefined(text);
    case EInvalidValueType::kCode:
        throw EInvalidValueType(text);
    case EValTooLarge::kCode:
        throw EValTooLarge(text);
    case EValTooSmall::kCode:
        throw EValTooSmall(text);
    case EComponentNotFound::kCode:
        throw EComponentNotFound(text);
    case EInvalidListID::kCode:
        throw EInvalidListID(text);
    case EComponentIDInvalid::kCode:
        throw EComponentIDInvalid(text);
    case EListEntryOccupied::kCode:
        throw EListEntryOccupied();
    case EComponentHasOwnerAlready::kCode:
        throw EComponentHasOwnerAlready(text);
    case EComponentAlreadyRegistered::kCode:
        throw EComponentAlreadyRegistered(text);
    case ECantAccessData::kCode:
        throw ECantAccessData(text);
    case EMethodPtrInvalid::kCode:
        throw EMethodPtrInvalid(text);
    case EInvalidParameterList::kCode:
        throw EInvalidParameterList(text);
    case EInvalidInputParameter::kCode:
        throw EInvalidInputParameter(text);
    case EInputBufferTooSmall::kCode:
        throw EInputBufferTooSmall(text);
    case EWrongParamCount::kCode:
        throw EWrongParamCount(text);
    case EUnsupportedOperation::kCode:
        throw EUnsupportedOperation(text);
    case ECantSerializeData::kCode:
        throw ECantSerializeData(text);
    case EInvalidFileContent::kCode:
        throw EInvalidFileContent(text);
    case ECantAllocateNewList::kCode:
        throw ECantAllocateNewList();
    case ECantRegisterComponent::kCode:
        throw ECantRegisterComponent(text);
    case EValidationFailed::kCode:
        throw EValidationFailed(text);
    default:
        throw Ezk("unknown errorCode occurred during processing of component " + text, status);
    }
}

// The component's name (query 11), copied under the store's read lock;
// returns the status of the read.
int32_t ReadName(uint32_t component, std::string& name) {
    if (int32_t rc = zkPropLib_Lock(0))
        return rc;
    zkPropValue out{};
    const int32_t rc = zkPropLib_GetComponentInfo(component, ZKPROP_QUERY_NAME, nullptr, 0, &out, 1, 1);
    if (rc == 0 && out.v.s)
        name = out.v.s;
    zkPropLib_Unlock();
    return rc;
}

} // namespace

void ThrowComponentException(const uint32_t& component, int32_t status) {
    if (!MessageNeedsName(status))
        ThrowLeaf(status, GetLastErrorText());
    std::string name;
    if (const int32_t rc = ReadName(component, name)) {
        // The failed read's own error replaces the one being built.
        ThrowLeaf(rc, MessageNeedsName(rc) ? std::string() : GetLastErrorText());
    }
    ThrowLeaf(status, name);
}

std::string GetLastErrorText() {
    int32_t code = 0;
    return GetLastError(code);
}

std::string GetLastError(int32_t& code) {
    code = 0;
    uint64_t size = 0;
    if (zkPropLib_GetLastError(&code, nullptr, &size) != 0 || size == 0)
        return std::string();
    std::vector<char> buffer(size);
    if (zkPropLib_GetLastError(&code, buffer.data(), &size) != 0)
        return std::string();
    return std::string(buffer.data());
}

} // namespace zk
