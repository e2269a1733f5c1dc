// The exported C functions. Each one is a barrier: nothing thrown inside the
// store (memory exhaustion, a callout's exception) leaves it.
#include "LastError.h"
#include "SettingsStorage.h"
#include "Store.h"
#include "propstore/zkPropHandling.h"

#include <cstring>
#include <exception>
#include <new>

using zkprop::Fail;
using zkprop::Store;

namespace {

template <class F>
int32_t Guard(F&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return Fail(ZKPROP_E_CANT_ACCESS_DATA, "The store ran out of memory");
    } catch (const std::exception& e) {
        return Fail(ZKPROP_E_CANT_ACCESS_DATA, std::string("Internal store error: ") + e.what());
    } catch (...) {
        return Fail(ZKPROP_E_CANT_ACCESS_DATA, "Internal store error");
    }
}

Store& S() {
    return Store::Instance();
}

} // namespace

extern "C" {

ZKPROP_API int32_t zkPropLib_GetComponentInfo(uint32_t handle, int32_t query, const zkPropValue* inputs,
                                              int32_t inputCount, zkPropValue* outputs, int32_t outputCount,
                                              int32_t) {
    return Guard([&] {
        int32_t status = 0;
        if (S().TryQuickQuery(handle, query, inputs, inputCount, outputs, outputCount, status))
            return status;
        return S().GetComponentInfo(handle, query, inputs, inputCount, outputs, outputCount);
    });
}

ZKPROP_API int32_t zkPropLib_SetChangedMethod(uint32_t component, uint32_t method, int32_t, int32_t) {
    return Guard([&] { return S().SetChangedMethod(component, method); });
}

ZKPROP_API int32_t zkPropLib_SetComponentAttribute(uint32_t handle, int32_t attribute,
                                                   const zkPropValue* values, int32_t count, int32_t) {
    return Guard([&] { return S().SetAttribute(handle, attribute, values, count); });
}

ZKPROP_API int32_t zkPropLib_RegisterCallback(int32_t kind, zkPropCallbackFn function,
                                              const zkPropValue* context, int32_t contextCount,
                                              uint32_t* registration, int32_t) {
    return Guard([&] { return S().RegisterCallback(kind, function, context, contextCount, registration); });
}

ZKPROP_API int32_t zkPropLib_UnregisterCallback(uint32_t registration, int32_t) {
    return Guard([&] { return S().UnregisterCallback(registration); });
}

ZKPROP_API int32_t zkPropLib_AttachCallback(uint32_t component, uint32_t registration, int32_t) {
    return Guard([&] { return S().AttachCallback(component, registration, true); });
}

ZKPROP_API int32_t zkPropLib_DetachCallback(uint32_t component, uint32_t registration, int32_t) {
    return Guard([&] { return S().AttachCallback(component, registration, false); });
}

ZKPROP_API int32_t zkPropLib_LinkSelectedComponent(uint32_t selector, uint32_t selected, int32_t) {
    return Guard([&] { return S().LinkSelected(selector, selected); });
}

ZKPROP_API int32_t zkPropLib_DeriveList(uint32_t* list, uint32_t baseList, const char* name, int32_t) {
    return Guard([&] { return S().DeriveList(list, baseList, name); });
}

ZKPROP_API int32_t zkPropLib_CreateList(uint32_t* list, const char* name, int32_t linkMode, uint32_t flags,
                                        int32_t) {
    return Guard([&] { return S().CreateList(list, name, linkMode, flags); });
}

ZKPROP_API int32_t zkPropLib_CopyList(uint32_t* list, uint32_t sourceList, const char* name, int32_t) {
    return Guard([&] { return S().CopyList(list, sourceList, name); });
}

ZKPROP_API int32_t zkPropLib_DeleteList(uint32_t list, int32_t) {
    return Guard([&] { return S().DeleteList(list); });
}

ZKPROP_API int32_t zkPropLib_RemoveComponent(uint32_t handle, int32_t) {
    return Guard([&] { return S().RemoveComponent(handle); });
}

ZKPROP_API int32_t zkPropLib_SaveSetting(uint32_t list, const char* name, int32_t flags, int32_t scope,
                                         int32_t) {
    return Guard([&] { return S().SaveSetting(list, name, flags, scope); });
}

ZKPROP_API int32_t zkPropLib_SearchComponent(uint32_t* found, uint32_t list, const char* name, int32_t mode,
                                             int32_t depth, int32_t) {
    return Guard([&] { return S().SearchComponent(found, list, name, mode, depth); });
}

ZKPROP_API int32_t zkPropLib_InsertList(uint32_t parentList, uint32_t list, uint32_t* inOutHandle, int32_t) {
    return Guard([&] { return S().InsertList(parentList, list, inOutHandle); });
}

ZKPROP_API int32_t zkPropLib_CreateProperty(uint32_t list, const char* name, int32_t kind, int64_t count,
                                            uint32_t flags, const char* format, uint32_t* inOutHandle,
                                            int32_t) {
    return Guard([&] { return S().CreateProperty(list, name, kind, count, flags, format, inOutHandle); });
}

ZKPROP_API int32_t zkPropLib_CreateMethod(uint32_t list, const char* name, zkPropMethodFn function,
                                          const zkPropValue* context, int32_t contextCount, uint32_t flags,
                                          uint32_t* inOutHandle, int32_t) {
    return Guard(
        [&] { return S().CreateMethod(list, name, function, context, contextCount, flags, inOutHandle); });
}

ZKPROP_API int32_t zkPropLib_LoadSetting(uint32_t list, const char* name, int32_t flags, int32_t scope,
                                         int32_t) {
    return Guard([&] { return S().LoadSetting(list, name, flags, scope); });
}

ZKPROP_API int32_t zkPropLib_LoadSettingAsList(uint32_t parentList, uint32_t* inOutHandle, const char* name,
                                               int32_t flags, int32_t scope, int32_t) {
    return Guard([&] { return S().LoadSettingAsList(parentList, inOutHandle, name, flags, scope); });
}

ZKPROP_API int32_t zkPropLib_AddTranslationEntry(uint32_t property, const char* text,
                                                 const zkPropValue* value, int32_t) {
    return Guard([&] { return S().AddTranslationEntry(property, text, value); });
}

ZKPROP_API int32_t zkPropLib_RemoveTranslationEntry(uint32_t property, const char* text, int32_t) {
    return Guard([&] { return S().RemoveTranslationEntry(property, text); });
}

ZKPROP_API int32_t zkPropLib_ClearTranslationTable(uint32_t property, int32_t) {
    return Guard([&] { return S().ClearTranslationTable(property); });
}

ZKPROP_API int32_t zkPropLib_GetTranslationTable(uint32_t property, zkPropValueBuffer* texts,
                                                 zkPropValueBuffer* values, int32_t) {
    return Guard([&] { return S().GetTranslationTable(property, texts, values); });
}

ZKPROP_API int32_t zkPropLib_ReadValues(uint32_t handle, zkPropValueBuffer* values, int32_t index, int32_t,
                                        const zkPropValue*, int32_t, int32_t access) {
    return Guard([&] {
        int32_t status = 0;
        if (S().TryReadOwnNumber(handle, values, index, access, status))
            return status;
        return S().ReadValues(handle, values, index, access);
    });
}

ZKPROP_API int32_t zkPropLib_WriteValues(uint32_t handle, const zkPropValueBuffer* values, int32_t index,
                                         int32_t mode, const zkPropValue* extra, int32_t extraCount,
                                         int32_t access) {
    return Guard([&] { return S().WriteValues(handle, values, index, mode, extra, extraCount, access); });
}

ZKPROP_API int32_t zkPropLib_WriteValueList(const zkPropWriteItem* items, int32_t count, int32_t* written,
                                            int32_t access) {
    if (written)
        *written = 0;
    return Guard([&] { return S().WriteValueList(items, count, written, access); });
}

ZKPROP_API int32_t zkPropLib_ReadBinaryValue(uint32_t handle, void* buffer, int64_t byteCount, int32_t index,
                                             int32_t access) {
    return Guard([&] { return S().ReadBinaryValue(handle, buffer, byteCount, index, access); });
}

ZKPROP_API int32_t zkPropLib_WriteValuesNoThrow(uint32_t handle, const zkPropValueBuffer* values,
                                                int32_t index, int32_t mode, const zkPropValue* extra,
                                                int32_t extraCount, int32_t access) {
    // The same write; a refusal leaves the caller's last error as it was.
    const zkprop::LastError before = zkprop::ThreadLastError();
    const int32_t rc =
        Guard([&] { return S().WriteValues(handle, values, index, mode, extra, extraCount, access); });
    if (rc != 0) {
        zkprop::LastError& now = zkprop::ThreadLastError();
        now.code = before.code;
        now.text = before.text;
    }
    return rc;
}

ZKPROP_API int32_t zkPropLib_ReadValueAsText(uint32_t handle, const char* format, char* buffer,
                                             uint64_t* inOutSize, int32_t index, int32_t access) {
    return Guard([&] { return S().ReadValueAsText(handle, format, buffer, inOutSize, index, access); });
}

ZKPROP_API int32_t zkPropLib_CallMethod(uint32_t method, zkPropValue* params, int32_t count,
                                        zkPropSlot* result, int32_t) {
    return Guard([&] { return S().CallMethod(method, params, count, result); });
}

ZKPROP_API int32_t zkPropLib_DeleteSetting(const char* name, int32_t mode, int32_t scope, int32_t) {
    return Guard([&] { return S().DeleteSetting(name, mode, scope); });
}

ZKPROP_API int32_t zkPropLib_Lock(int32_t mode) {
    return Guard([&] { return S().Lock().Lock(mode); });
}

ZKPROP_API int32_t zkPropLib_Unlock(void) {
    return Guard([&] { return S().Lock().Unlock(); });
}

ZKPROP_API int32_t zkPropLib_BeginSettingAccess(uint32_t) {
    return Guard([&] { return S().BeginSettingAccess(); });
}

ZKPROP_API int32_t zkPropLib_EndSettingAccess(void) {
    return Guard([&] { return S().EndSettingAccess(); });
}

ZKPROP_API int32_t zkPropLib_ReadDataBlock(const char* name, void* buffer, uint64_t* inOutSize, int32_t,
                                           int32_t) {
    return Guard([&]() -> int32_t {
        if (!name || !inOutSize)
            return Fail(ZKPROP_E_INVALID_INPUT, "ReadDataBlock: null argument");
        std::string data;
        if (int32_t rc = zkprop::ReadBlock(name, data))
            return rc;
        if (!buffer) {
            *inOutSize = data.size();
            return 0;
        }
        if (*inOutSize < data.size()) {
            *inOutSize = data.size();
            return Fail(ZKPROP_E_BUFFER_TOO_SMALL,
                        std::string("The buffer is too small for data block '") + name + "'");
        }
        if (!data.empty())
            std::memcpy(buffer, data.data(), data.size());
        *inOutSize = data.size();
        return 0;
    });
}

ZKPROP_API int32_t zkPropLib_WriteDataBlock(const char* name, const void* data, uint64_t size, int32_t,
                                            int32_t) {
    return Guard([&]() -> int32_t {
        if (!name || (size > 0 && !data))
            return Fail(ZKPROP_E_INVALID_INPUT, "WriteDataBlock: null argument");
        return zkprop::WriteBlock(name, std::string(static_cast<const char*>(data), size));
    });
}

ZKPROP_API int32_t zkPropLib_SettingExists(const char* name, int32_t mode, int32_t scope, int32_t) {
    return Guard([&] { return S().SettingExists(name, mode, scope); });
}

ZKPROP_API int32_t zkPropLib_LookUpString(const char* name, int32_t mode, int32_t scope, char* buffer,
                                          uint64_t* inOutSize, int32_t) {
    return Guard([&] { return S().LookUpString(name, mode, scope, buffer, inOutSize); });
}

ZKPROP_API int32_t zkPropLib_GetLastError(int32_t* code, char* buffer, uint64_t* inOutSize) {
    // Reading the last error never changes it, not even on failure.
    try {
        const zkprop::LastError& e = zkprop::ThreadLastError();
        if (code)
            *code = e.code;
        if (!inOutSize)
            return buffer ? ZKPROP_E_INVALID_INPUT : 0;
        const uint64_t needed = e.text.size() + 1;
        if (!buffer) {
            *inOutSize = needed;
            return 0;
        }
        if (*inOutSize < needed) {
            *inOutSize = needed;
            return ZKPROP_E_BUFFER_TOO_SMALL;
        }
        std::memcpy(buffer, e.text.c_str(), needed);
        *inOutSize = needed;
        return 0;
    } catch (...) {
        return ZKPROP_E_CANT_ACCESS_DATA;
    }
}

ZKPROP_API int32_t zkPropLib_SetLastError(int32_t status, const char* text) {
    return Guard([&] {
        Fail(status, text ? text : "");
        return 0;
    });
}

ZKPROP_API int32_t zkPropLib_GetSettingFilePath(const char* name, char* buffer, uint64_t* inOutSize) {
    return Guard([&]() -> int32_t {
        if (!name || !inOutSize)
            return Fail(ZKPROP_E_INVALID_INPUT, "GetSettingFilePath: null argument");
        std::string path;
        if (int32_t rc = zkprop::SettingFilePath(name, path))
            return rc;
        const uint64_t needed = path.size() + 1;
        if (!buffer) {
            *inOutSize = needed;
            return 0;
        }
        if (*inOutSize < needed) {
            *inOutSize = needed;
            return Fail(ZKPROP_E_BUFFER_TOO_SMALL, "GetSettingFilePath: the buffer is too small");
        }
        std::memcpy(buffer, path.c_str(), needed);
        *inOutSize = needed;
        return 0;
    });
}

} // extern "C"
