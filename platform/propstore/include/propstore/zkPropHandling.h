/* zkPropHandling: the property store's C interface.
 *
 * Every function returns an int32 status, 0 on success (see README.md for the
 * full contract: handles, value indices, queries, attributes, callbacks,
 * locks and settings). The last argument `access` is ZKPROP_ACCESS_DRIVER (1)
 * for the driver and ZKPROP_ACCESS_APPLICATION (0) for callers whose rights
 * the store checks. No function lets an exception out.
 */
#ifndef ZK_PROPSTORE_ZKPROPHANDLING_H
#define ZK_PROPSTORE_ZKPROPHANDLING_H

#include <stddef.h>
#include <stdint.h>

#if defined(ZKPROP_BUILDING_LIBRARY)
#define ZKPROP_API __attribute__((visibility("default")))
#else
#define ZKPROP_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Handles: list in the high 16 bits, position in the low 16 bits. */
#define ZKPROP_INVALID_HANDLE 0xFFFFFFFFu
#define ZKPROP_ROOT_HANDLE 0u
#define ZKPROP_ANY_POSITION 0xFFFFu    /* also -1 and 65535: one after the highest */
#define ZKPROP_APPEND_POSITION 0xFFFEu /* the same */

/* Value kinds. */
#define ZKPROP_KIND_NONE (0)
#define ZKPROP_KIND_INT32 (1)
#define ZKPROP_KIND_DOUBLE (2)
#define ZKPROP_KIND_POINTER (3)
#define ZKPROP_KIND_TEXT (4)
#define ZKPROP_KIND_INT64 (5)
#define ZKPROP_KIND_HANDLE (6)
#define ZKPROP_KIND_VISIBILITY (11)
#define ZKPROP_KIND_REPRESENTATION (12)

/* Component types (query 21). A property is ZKPROP_TYPE_PROPERTY | kind. */
#define ZKPROP_TYPE_PROPERTY (0x10000)
#define ZKPROP_TYPE_LIST (0x20000)
#define ZKPROP_TYPE_METHOD (0x40000)

/* Flag bits the store acts on; every other bit is kept as given. */
#define ZKPROP_FLAG_READABLE (1)
#define ZKPROP_FLAG_WRITABLE (2)
#define ZKPROP_FLAG_INVISIBLE (16)
#define ZKPROP_FLAG_COUNT_FOLLOWS_DATA (64)
#define ZKPROP_FLAG_NOT_CACHED (8192)

/* Value indices below 0. */
#define ZKPROP_INDEX_MAX (-1)
#define ZKPROP_INDEX_MIN (-2)
#define ZKPROP_INDEX_STEP (-3)
#define ZKPROP_INDEX_DEFAULT (-4)

#define ZKPROP_ACCESS_APPLICATION (0)
#define ZKPROP_ACCESS_DRIVER (1)

/* Write modes of 208/211: texts end at NUL, or have a byte count each. */
#define ZKPROP_WRITE_PLAIN (1)
#define ZKPROP_WRITE_WITH_LENGTH (2)

/* Queries of GetComponentInfo (2). */
#define ZKPROP_QUERY_LIST_ID (1)
#define ZKPROP_QUERY_OWNER_LIST (3)
#define ZKPROP_QUERY_VALUE_COUNT (6)
#define ZKPROP_QUERY_TRANSLATION_COUNT (7)
#define ZKPROP_QUERY_INDEX_OF_NAME (8)
#define ZKPROP_QUERY_EXISTS (9)
#define ZKPROP_QUERY_NAME (11)
#define ZKPROP_QUERY_COMPONENT_COUNT (12)
#define ZKPROP_QUERY_NEXT_SIBLING (13)
#define ZKPROP_QUERY_STORE_CHECK (14)
#define ZKPROP_QUERY_CHANGE_COUNTER (15)
#define ZKPROP_QUERY_HOLDS_DEFAULT (18)
#define ZKPROP_QUERY_FLAGS (20)
#define ZKPROP_QUERY_TYPE (21)
#define ZKPROP_QUERY_HAS_NAMED (22)
#define ZKPROP_QUERY_VALUE_SOURCE (23)
#define ZKPROP_QUERY_DOC (24)
#define ZKPROP_QUERY_TEXT25 (25)
#define ZKPROP_QUERY_HOLD (26)
#define ZKPROP_QUERY_TEXT31 (31)
#define ZKPROP_QUERY_FIRST_CHILD (34)
#define ZKPROP_QUERY_VALUE_SIZE (36)
#define ZKPROP_QUERY_TYPE_TEXT (38)
#define ZKPROP_QUERY_POINTER (42)
#define ZKPROP_QUERY_LAST_SIBLING (43)
#define ZKPROP_QUERY_ENTRY_COUNT (44)
#define ZKPROP_QUERY_VISIBILITY (45)
#define ZKPROP_QUERY_DISPLAY_NAME (48)
#define ZKPROP_QUERY_INT49 (49)
#define ZKPROP_QUERY_INT51 (51)
#define ZKPROP_QUERY_REPRESENTATION (52)

/* Attributes of SetComponentAttribute (7). */
#define ZKPROP_ATTR_VALUE_COUNT (6)
#define ZKPROP_ATTR_FLAGS (20)
#define ZKPROP_ATTR_DOC (24)
#define ZKPROP_ATTR_TEXT25 (25)
#define ZKPROP_ATTR_HOLD (26)
#define ZKPROP_ATTR_TEXT31 (31)
#define ZKPROP_ATTR_INT40 (40)
#define ZKPROP_ATTR_INT41 (41)
#define ZKPROP_ATTR_POINTER (42)
#define ZKPROP_ATTR_VISIBILITY (45)
#define ZKPROP_ATTR_DISPLAY_NAME (48)
#define ZKPROP_ATTR_INT49 (49)
#define ZKPROP_ATTR_OUT_OF_DATE (50)
#define ZKPROP_ATTR_INT51 (51)
#define ZKPROP_ATTR_REPRESENTATION (52)

/* Callback kinds of RegisterCallback (20). */
#define ZKPROP_CALLBACK_READ (1)
#define ZKPROP_CALLBACK_VALIDATE (2)
#define ZKPROP_CALLBACK_REFRESH (3)

/* Storage selection of the setting operations. */
#define ZKPROP_STORAGE_REGISTRY (1)         /* flags bit 0; modes 1 and 3 */
#define ZKPROP_STORAGE_DOCUMENTATION (0x40) /* on a load: apply documentation texts too */
#define ZKPROP_STORAGE_FILE (0x1000)
#define ZKPROP_STORAGE_DATA_BLOCK (0x4000)

/* Reasons of a method call. */
#define ZKPROP_CALL_DIRECT (0)
#define ZKPROP_CALL_CHANGED (1)

/* Status codes. */
#define ZKPROP_OK (0)
#define ZKPROP_E_NOT_A_LIST (-2000)
#define ZKPROP_E_NOT_A_PROPERTY (-2001)
#define ZKPROP_E_NOT_A_METHOD (-2002)
#define ZKPROP_E_NO_READ_RIGHTS (-2003)
#define ZKPROP_E_NO_WRITE_RIGHTS (-2004)
#define ZKPROP_E_INCOMPATIBLE (-2006)
#define ZKPROP_E_UNSUPPORTED_PARAMETER (-2008)
#define ZKPROP_E_SIZE_MISMATCH (-2009)
#define ZKPROP_E_INVALID_VALUE (-2012)
#define ZKPROP_E_INDEX_OUT_OF_BOUNDS (-2014)
#define ZKPROP_E_INVALID_VALUE_TYPE (-2016)
#define ZKPROP_E_TOO_LARGE (-2017)
#define ZKPROP_E_TOO_SMALL (-2018)
#define ZKPROP_E_NOT_FOUND (-2019)
#define ZKPROP_E_INVALID_LIST (-2020)
#define ZKPROP_E_INVALID_COMPONENT (-2021)
#define ZKPROP_E_POSITION_OCCUPIED (-2022)
#define ZKPROP_E_HAS_OWNER (-2023)
#define ZKPROP_E_CANT_ACCESS_DATA (-2025)
#define ZKPROP_E_METHOD_POINTER (-2026)
#define ZKPROP_E_PARAMETER_LIST (-2027)
#define ZKPROP_E_INVALID_INPUT (-2029)
#define ZKPROP_E_BUFFER_TOO_SMALL (-2031)
#define ZKPROP_E_WRONG_PARAM_COUNT (-2032)
#define ZKPROP_E_UNSUPPORTED_OPERATION (-2033)
#define ZKPROP_E_INVALID_FILE_CONTENT (-2035)
#define ZKPROP_E_NO_FREE_LIST (-2036)
#define ZKPROP_E_CANT_REGISTER (-2037)
#define ZKPROP_E_VALIDATION_FAILED (-2038)

/* One 8-byte value slot. */
typedef union zkPropSlot {
    int32_t i32;
    int64_t i64;
    double d;
    void* p;
    const char* s;
    uint32_t h;
} zkPropSlot;

/* A typed value: 32-bit kind, 4 unused bytes, 8-byte value (16 bytes). */
typedef struct zkPropValue {
    int32_t kind;
    int32_t reserved;
    zkPropSlot v;
} zkPropValue;

/* A value buffer: kind, count and `count` slots owned by the caller. */
typedef struct zkPropValueBuffer {
    int32_t kind;
    int32_t reserved;
    int64_t count;
    zkPropSlot* slots;
} zkPropValueBuffer;

/* What a method entry learns about its call. */
typedef struct zkPropCallContext {
    uint32_t method;            /* the handle of the method called */
    uint32_t component;         /* changed calls: the property that changed; direct calls: ~0 */
    const zkPropValue* context; /* the values given at creation; context[0] is the instance record */
    int32_t contextCount;
    int32_t reason; /* ZKPROP_CALL_DIRECT or ZKPROP_CALL_CHANGED */
} zkPropCallContext;

/* A method entry: params[0] is the instance record, params[1..count-1] the
 * caller's arguments; result is preset to the signature's result kind. */
typedef int32_t (*zkPropMethodFn)(const zkPropCallContext* call, zkPropValue* params, int32_t count,
                                  zkPropValue* result);

/* A callback of kind 1 to 3: the component it is attached to, the context
 * given at registration and (kind 2 only) the values being written. */
typedef int32_t (*zkPropCallbackFn)(uint32_t component, const zkPropValue* context, int32_t contextCount,
                                    const zkPropValue* values, int32_t valueCount);

/* 2 */ ZKPROP_API int32_t zkPropLib_GetComponentInfo(uint32_t handle, int32_t query,
                                                      const zkPropValue* inputs, int32_t inputCount,
                                                      zkPropValue* outputs, int32_t outputCount,
                                                      int32_t access);
/* 3 */ ZKPROP_API int32_t zkPropLib_SetChangedMethod(uint32_t component, uint32_t method, int32_t argument,
                                                      int32_t access);
/* 7 */ ZKPROP_API int32_t zkPropLib_SetComponentAttribute(uint32_t handle, int32_t attribute,
                                                           const zkPropValue* values, int32_t count,
                                                           int32_t access);
/* 20 */ ZKPROP_API int32_t zkPropLib_RegisterCallback(int32_t kind, zkPropCallbackFn function,
                                                       const zkPropValue* context, int32_t contextCount,
                                                       uint32_t* registration, int32_t access);
/* 21 */ ZKPROP_API int32_t zkPropLib_UnregisterCallback(uint32_t registration, int32_t access);
/* 22 */ ZKPROP_API int32_t zkPropLib_AttachCallback(uint32_t component, uint32_t registration,
                                                     int32_t access);
/* 23 */ ZKPROP_API int32_t zkPropLib_DetachCallback(uint32_t component, uint32_t registration,
                                                     int32_t access);
/* 24 */ ZKPROP_API int32_t zkPropLib_LinkSelectedComponent(uint32_t selector, uint32_t selected,
                                                            int32_t access);
/* 100 */ ZKPROP_API int32_t zkPropLib_DeriveList(uint32_t* list, uint32_t baseList, const char* name,
                                                  int32_t access);
/* 102 */ ZKPROP_API int32_t zkPropLib_CreateList(uint32_t* list, const char* name, int32_t linkMode,
                                                  uint32_t flags, int32_t access);
/* 103 */ ZKPROP_API int32_t zkPropLib_CopyList(uint32_t* list, uint32_t sourceList, const char* name,
                                                int32_t access);
/* 104 */ ZKPROP_API int32_t zkPropLib_DeleteList(uint32_t list, int32_t access);
/* 105 */ ZKPROP_API int32_t zkPropLib_RemoveComponent(uint32_t handle, int32_t access);
/* 106 */ ZKPROP_API int32_t zkPropLib_SaveSetting(uint32_t list, const char* name, int32_t flags,
                                                   int32_t scope, int32_t access);
/* 107 */ ZKPROP_API int32_t zkPropLib_SearchComponent(uint32_t* found, uint32_t list, const char* name,
                                                       int32_t mode, int32_t depth, int32_t access);
/* 109 */ ZKPROP_API int32_t zkPropLib_InsertList(uint32_t parentList, uint32_t list, uint32_t* inOutHandle,
                                                  int32_t access);
/* 110 */ ZKPROP_API int32_t zkPropLib_CreateProperty(uint32_t list, const char* name, int32_t kind,
                                                      int64_t count, uint32_t flags, const char* format,
                                                      uint32_t* inOutHandle, int32_t access);
/* 111 */ ZKPROP_API int32_t zkPropLib_CreateMethod(uint32_t list, const char* name, zkPropMethodFn function,
                                                    const zkPropValue* context, int32_t contextCount,
                                                    uint32_t flags, uint32_t* inOutHandle, int32_t access);
/* 113 */ ZKPROP_API int32_t zkPropLib_LoadSetting(uint32_t list, const char* name, int32_t flags,
                                                   int32_t scope, int32_t access);
/* 116 */ ZKPROP_API int32_t zkPropLib_LoadSettingAsList(uint32_t parentList, uint32_t* inOutHandle,
                                                         const char* name, int32_t flags, int32_t scope,
                                                         int32_t access);
/* 200 */ ZKPROP_API int32_t zkPropLib_AddTranslationEntry(uint32_t property, const char* text,
                                                           const zkPropValue* value, int32_t access);
/* 201 */ ZKPROP_API int32_t zkPropLib_RemoveTranslationEntry(uint32_t property, const char* text,
                                                              int32_t access);
/* 202 */ ZKPROP_API int32_t zkPropLib_ClearTranslationTable(uint32_t property, int32_t access);
/* 204 */ ZKPROP_API int32_t zkPropLib_GetTranslationTable(uint32_t property, zkPropValueBuffer* texts,
                                                           zkPropValueBuffer* values, int32_t access);
/* 205 */ ZKPROP_API int32_t zkPropLib_ReadValues(uint32_t handle, zkPropValueBuffer* values, int32_t index,
                                                  int32_t mode, const zkPropValue* extra, int32_t extraCount,
                                                  int32_t access);
/* 208 */ ZKPROP_API int32_t zkPropLib_WriteValues(uint32_t handle, const zkPropValueBuffer* values,
                                                   int32_t index, int32_t mode, const zkPropValue* extra,
                                                   int32_t extraCount, int32_t access);
/* 210 */ ZKPROP_API int32_t zkPropLib_ReadBinaryValue(uint32_t handle, void* buffer, int64_t byteCount,
                                                       int32_t index, int32_t access);
/* 211 */ ZKPROP_API int32_t zkPropLib_WriteValuesNoThrow(uint32_t handle, const zkPropValueBuffer* values,
                                                          int32_t index, int32_t mode,
                                                          const zkPropValue* extra, int32_t extraCount,
                                                          int32_t access);
/* 212 */ ZKPROP_API int32_t zkPropLib_ReadValueAsText(uint32_t handle, const char* format, char* buffer,
                                                       uint64_t* inOutSize, int32_t index, int32_t access);
/* 250 */ ZKPROP_API int32_t zkPropLib_CallMethod(uint32_t method, zkPropValue* params, int32_t count,
                                                  zkPropSlot* result, int32_t access);
/* 300 */ ZKPROP_API int32_t zkPropLib_DeleteSetting(const char* name, int32_t mode, int32_t scope,
                                                     int32_t access);
/* 301 */ ZKPROP_API int32_t zkPropLib_Lock(int32_t mode);
/* 302 */ ZKPROP_API int32_t zkPropLib_Unlock(void);
/* 303 */ ZKPROP_API int32_t zkPropLib_BeginSettingAccess(uint32_t reserved);
/* 304 */ ZKPROP_API int32_t zkPropLib_EndSettingAccess(void);
/* 305 */ ZKPROP_API int32_t zkPropLib_ReadDataBlock(const char* name, void* buffer, uint64_t* inOutSize,
                                                     int32_t reserved, int32_t access);
/* 306 */ ZKPROP_API int32_t zkPropLib_WriteDataBlock(const char* name, const void* data, uint64_t size,
                                                      int32_t reserved, int32_t access);
/* 308 */ ZKPROP_API int32_t zkPropLib_SettingExists(const char* name, int32_t mode, int32_t scope,
                                                     int32_t access);
/* 309 */ ZKPROP_API int32_t zkPropLib_LookUpString(const char* name, int32_t mode, int32_t scope,
                                                    char* buffer, uint64_t* inOutSize, int32_t access);
/* 310 */ ZKPROP_API int32_t zkPropLib_GetLastError(int32_t* code, char* buffer, uint64_t* inOutSize);
/* 311 */ ZKPROP_API int32_t zkPropLib_SetLastError(int32_t status, const char* text);
/* 320 */ ZKPROP_API int32_t zkPropLib_GetSettingFilePath(const char* name, char* buffer,
                                                          uint64_t* inOutSize);

/* One value of a list write: the property, the value index and the value
 * (its kind converts as in WriteValues). */
typedef struct zkPropWriteItem {
    uint32_t handle;
    int32_t index;
    zkPropValue value;
} zkPropWriteItem;

/* Writes `count` single values in order, each as WriteValues with mode 1
 * would, under one hold of the store's mutex where no validator or refresh
 * callback has to run; the changed methods of all of them run once the last
 * is written, each (method, bound component) pair once. Stops at the first
 * value refused and returns its status: the values before it stay written
 * and their changed methods run. `written` (may be null) receives the number
 * of values written. No operation number: found by name. */
ZKPROP_API int32_t zkPropLib_WriteValueList(const zkPropWriteItem* items, int32_t count, int32_t* written,
                                            int32_t access);

/* The table by operation number. */
typedef void (*zkPropProc)(void);
typedef struct zkPropOperation {
    int32_t number;
    const char* name;
    zkPropProc function;
} zkPropOperation;

/* The function of an operation number, or null. */
ZKPROP_API zkPropProc zkPropLib_GetProc(int32_t number);
/* Every operation, in number order; *count receives their number. */
ZKPROP_API const zkPropOperation* zkPropLib_Operations(size_t* count);

#ifdef __cplusplus
} /* extern "C" */

/* The operations under the names the driver's code uses. */
namespace zkPropLib {
inline int32_t GetComponentInfo(uint32_t h, int32_t q, const zkPropValue* in, int32_t inCount,
                                zkPropValue* out, int32_t outCount, int32_t access) {
    return zkPropLib_GetComponentInfo(h, q, in, inCount, out, outCount, access);
}
inline int32_t SetChangedMethod(uint32_t component, uint32_t method, int32_t argument, int32_t access) {
    return zkPropLib_SetChangedMethod(component, method, argument, access);
}
/* The same operation under its other name. */
inline int32_t SetComponentFlags(uint32_t component, uint32_t method, int32_t argument, int32_t access) {
    return zkPropLib_SetChangedMethod(component, method, argument, access);
}
inline int32_t SetComponentAttribute(uint32_t h, int32_t attribute, const zkPropValue* values, int32_t count,
                                     int32_t access) {
    return zkPropLib_SetComponentAttribute(h, attribute, values, count, access);
}
inline int32_t RegisterCallback(int32_t kind, zkPropCallbackFn fn, const zkPropValue* context, int32_t count,
                                uint32_t* registration, int32_t access) {
    return zkPropLib_RegisterCallback(kind, fn, context, count, registration, access);
}
inline int32_t UnregisterCallback(uint32_t registration, int32_t access) {
    return zkPropLib_UnregisterCallback(registration, access);
}
inline int32_t AttachCallback(uint32_t component, uint32_t registration, int32_t access) {
    return zkPropLib_AttachCallback(component, registration, access);
}
inline int32_t DetachCallback(uint32_t component, uint32_t registration, int32_t access) {
    return zkPropLib_DetachCallback(component, registration, access);
}
inline int32_t LinkSelectedComponent(uint32_t selector, uint32_t selected, int32_t access) {
    return zkPropLib_LinkSelectedComponent(selector, selected, access);
}
inline int32_t DeriveList(uint32_t* list, uint32_t base, const char* name, int32_t access) {
    return zkPropLib_DeriveList(list, base, name, access);
}
inline int32_t CreateList(uint32_t* list, const char* name, int32_t linkMode, uint32_t flags,
                          int32_t access) {
    return zkPropLib_CreateList(list, name, linkMode, flags, access);
}
inline int32_t CopyList(uint32_t* list, uint32_t source, const char* name, int32_t access) {
    return zkPropLib_CopyList(list, source, name, access);
}
inline int32_t DeleteList(uint32_t list, int32_t access) {
    return zkPropLib_DeleteList(list, access);
}
inline int32_t RemoveComponent(uint32_t h, int32_t access) {
    return zkPropLib_RemoveComponent(h, access);
}
inline int32_t SaveSetting(uint32_t list, const char* name, int32_t flags, int32_t scope, int32_t access) {
    return zkPropLib_SaveSetting(list, name, flags, scope, access);
}
inline int32_t SearchComponent(uint32_t* found, uint32_t list, const char* name, int32_t mode, int32_t depth,
                               int32_t access) {
    return zkPropLib_SearchComponent(found, list, name, mode, depth, access);
}
/* The same operation under its other name. */
inline int32_t CreateListEntry(uint32_t* found, uint32_t list, const char* name, int32_t mode, int32_t depth,
                               int32_t access) {
    return zkPropLib_SearchComponent(found, list, name, mode, depth, access);
}
inline int32_t InsertList(uint32_t parent, uint32_t list, uint32_t* inOutHandle, int32_t access) {
    return zkPropLib_InsertList(parent, list, inOutHandle, access);
}
inline int32_t CreateProperty(uint32_t list, const char* name, int32_t kind, int64_t count, uint32_t flags,
                              const char* format, uint32_t* inOutHandle, int32_t access) {
    return zkPropLib_CreateProperty(list, name, kind, count, flags, format, inOutHandle, access);
}
inline int32_t CreateMethod(uint32_t list, const char* name, zkPropMethodFn fn, const zkPropValue* context,
                            int32_t contextCount, uint32_t flags, uint32_t* inOutHandle, int32_t access) {
    return zkPropLib_CreateMethod(list, name, fn, context, contextCount, flags, inOutHandle, access);
}
inline int32_t LoadSetting(uint32_t list, const char* name, int32_t flags, int32_t scope, int32_t access) {
    return zkPropLib_LoadSetting(list, name, flags, scope, access);
}
inline int32_t LoadSettingAsList(uint32_t parent, uint32_t* inOutHandle, const char* name, int32_t flags,
                                 int32_t scope, int32_t access) {
    return zkPropLib_LoadSettingAsList(parent, inOutHandle, name, flags, scope, access);
}
inline int32_t AddTranslationEntry(uint32_t h, const char* text, const zkPropValue* value, int32_t access) {
    return zkPropLib_AddTranslationEntry(h, text, value, access);
}
inline int32_t RemoveTranslationEntry(uint32_t h, const char* text, int32_t access) {
    return zkPropLib_RemoveTranslationEntry(h, text, access);
}
inline int32_t ClearTranslationTable(uint32_t h, int32_t access) {
    return zkPropLib_ClearTranslationTable(h, access);
}
inline int32_t GetTranslationTable(uint32_t h, zkPropValueBuffer* texts, zkPropValueBuffer* values,
                                   int32_t access) {
    return zkPropLib_GetTranslationTable(h, texts, values, access);
}
inline int32_t ReadValues(uint32_t h, zkPropValueBuffer* values, int32_t index, int32_t mode,
                          const zkPropValue* extra, int32_t extraCount, int32_t access) {
    return zkPropLib_ReadValues(h, values, index, mode, extra, extraCount, access);
}
inline int32_t WriteValues(uint32_t h, const zkPropValueBuffer* values, int32_t index, int32_t mode,
                           const zkPropValue* extra, int32_t extraCount, int32_t access) {
    return zkPropLib_WriteValues(h, values, index, mode, extra, extraCount, access);
}
inline int32_t ReadBinaryValue(uint32_t h, void* buffer, int64_t byteCount, int32_t index, int32_t access) {
    return zkPropLib_ReadBinaryValue(h, buffer, byteCount, index, access);
}
inline int32_t WriteValuesNoThrow(uint32_t h, const zkPropValueBuffer* values, int32_t index, int32_t mode,
                                  const zkPropValue* extra, int32_t extraCount, int32_t access) {
    return zkPropLib_WriteValuesNoThrow(h, values, index, mode, extra, extraCount, access);
}
inline int32_t WriteValueList(const zkPropWriteItem* items, int32_t count, int32_t* written, int32_t access) {
    return zkPropLib_WriteValueList(items, count, written, access);
}
inline int32_t ReadValueAsText(uint32_t h, const char* format, char* buffer, uint64_t* inOutSize,
                               int32_t index, int32_t access) {
    return zkPropLib_ReadValueAsText(h, format, buffer, inOutSize, index, access);
}
inline int32_t CallMethod(uint32_t method, zkPropValue* params, int32_t count, zkPropSlot* result,
                          int32_t access) {
    return zkPropLib_CallMethod(method, params, count, result, access);
}
inline int32_t DeleteSetting(const char* name, int32_t mode, int32_t scope, int32_t access) {
    return zkPropLib_DeleteSetting(name, mode, scope, access);
}
/* The same operation under its other name. */
inline int32_t ProcessSettingFile(const char* name, int32_t mode, int32_t scope, int32_t access) {
    return zkPropLib_DeleteSetting(name, mode, scope, access);
}
inline int32_t Lock(int32_t mode) {
    return zkPropLib_Lock(mode);
}
inline int32_t Unlock() {
    return zkPropLib_Unlock();
}
inline int32_t BeginSettingAccess(uint32_t reserved) {
    return zkPropLib_BeginSettingAccess(reserved);
}
inline int32_t EndSettingAccess() {
    return zkPropLib_EndSettingAccess();
}
inline int32_t ReadDataBlock(const char* name, void* buffer, uint64_t* inOutSize, int32_t reserved,
                             int32_t access) {
    return zkPropLib_ReadDataBlock(name, buffer, inOutSize, reserved, access);
}
inline int32_t WriteDataBlock(const char* name, const void* data, uint64_t size, int32_t reserved,
                              int32_t access) {
    return zkPropLib_WriteDataBlock(name, data, size, reserved, access);
}
inline int32_t SettingExists(const char* name, int32_t mode, int32_t scope, int32_t access) {
    return zkPropLib_SettingExists(name, mode, scope, access);
}
inline int32_t LookUpString(const char* name, int32_t mode, int32_t scope, char* buffer, uint64_t* inOutSize,
                            int32_t access) {
    return zkPropLib_LookUpString(name, mode, scope, buffer, inOutSize, access);
}
inline int32_t GetLastError(int32_t* code, char* buffer, uint64_t* inOutSize) {
    return zkPropLib_GetLastError(code, buffer, inOutSize);
}
inline int32_t SetLastError(int32_t status, const char* text) {
    return zkPropLib_SetLastError(status, text);
}
inline int32_t GetSettingFilePath(const char* name, char* buffer, uint64_t* inOutSize) {
    return zkPropLib_GetSettingFilePath(name, buffer, inOutSize);
}
} // namespace zkPropLib
#endif

#endif /* ZK_PROPSTORE_ZKPROPHANDLING_H */
