// The property store: one instance per process.
//
// Every public member is one store operation. Each takes the internal mutex
// for the part that reads or changes the tree and releases it before it calls
// out (callbacks, changed methods, method entries), so that callouts may use
// the store again; the tree is looked up again after every callout. Failures
// set the thread's last error and return their status.
#pragma once

#include "Model.h"
#include "PublicLock.h"
#include "StoreMutex.h"
#include "propstore/zkPropHandling.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace zkprop {

struct StoredNode;

// A callback to run once the mutex is released.
struct CallbackCall {
    std::shared_ptr<const Registration> registration;
    uint32_t component;
};

// A changed method to run once the mutex is released.
struct ChangedCall {
    std::shared_ptr<const MethodCore> core;
    uint32_t method;
    uint32_t boundTo;
    uint32_t changed;
};

class Store {
public:
    static Store& Instance();

    // Components (Store.cpp).
    int32_t GetComponentInfo(uint32_t h, int32_t query, const zkPropValue* in, int32_t inCount,
                             zkPropValue* out, int32_t outCount);
    // GetComponentInfo for queries 9, 15, 21 and 34 where they succeed
    // (StoreReadFast.cpp); false: use GetComponentInfo.
    bool TryQuickQuery(uint32_t h, int32_t query, const zkPropValue* in, int32_t inCount, zkPropValue* outputs,
                       int32_t outCount, int32_t& status);
    int32_t SetChangedMethod(uint32_t component, uint32_t method);
    int32_t SetAttribute(uint32_t h, int32_t attribute, const zkPropValue* values, int32_t count);
    int32_t RegisterCallback(int32_t kind, zkPropCallbackFn fn, const zkPropValue* context, int32_t count,
                             uint32_t* registration);
    int32_t UnregisterCallback(uint32_t registration);
    int32_t AttachCallback(uint32_t component, uint32_t registration, bool attach);
    int32_t LinkSelected(uint32_t selector, uint32_t selected);
    int32_t CreateList(uint32_t* out, const char* name, int32_t linkMode, uint32_t flags);
    int32_t DeriveList(uint32_t* out, uint32_t base, const char* name);
    int32_t CopyList(uint32_t* out, uint32_t source, const char* name);
    int32_t DeleteList(uint32_t list);
    int32_t RemoveComponent(uint32_t h);
    int32_t InsertList(uint32_t parent, uint32_t list, uint32_t* inOut);
    int32_t CreateProperty(uint32_t list, const char* name, int32_t kind, int64_t count, uint32_t flags,
                           const char* format, uint32_t* inOut);
    int32_t CreateMethod(uint32_t list, const char* name, zkPropMethodFn fn, const zkPropValue* context,
                         int32_t contextCount, uint32_t flags, uint32_t* inOut);
    int32_t SearchComponent(uint32_t* found, uint32_t list, const char* name, int32_t mode, int32_t depth);

    // Values and tables (StoreValues.cpp).
    int32_t ReadValues(uint32_t h, zkPropValueBuffer* values, int32_t index, int32_t access);
    // ReadValues for one number in the property's own kind, where nothing is
    // to be converted or refreshed (StoreReadFast.cpp); false: use ReadValues.
    bool TryReadOwnNumber(uint32_t h, zkPropValueBuffer* values, int32_t index, int32_t access,
                          int32_t& status);
    int32_t WriteValues(uint32_t h, const zkPropValueBuffer* values, int32_t index, int32_t mode,
                        const zkPropValue* extra, int32_t extraCount, int32_t access);
    // Single values written in order, changed methods run after the last.
    int32_t WriteValueList(const zkPropWriteItem* items, int32_t count, int32_t* written, int32_t access);
    int32_t ReadBinaryValue(uint32_t h, void* buffer, int64_t byteCount, int32_t index, int32_t access);
    int32_t ReadValueAsText(uint32_t h, const char* format, char* buffer, uint64_t* size, int32_t index,
                            int32_t access);
    int32_t AddTranslationEntry(uint32_t h, const char* text, const zkPropValue* value);
    int32_t RemoveTranslationEntry(uint32_t h, const char* text);
    int32_t ClearTranslationTable(uint32_t h);
    int32_t GetTranslationTable(uint32_t h, zkPropValueBuffer* texts, zkPropValueBuffer* values);

    // Methods (StoreCalls.cpp).
    int32_t CallMethod(uint32_t method, zkPropValue* params, int32_t count, zkPropSlot* result);

    // Settings (StoreSettings.cpp).
    int32_t SaveSetting(uint32_t list, const char* name, int32_t flags, int32_t scope);
    int32_t LoadSetting(uint32_t list, const char* name, int32_t flags, int32_t scope);
    int32_t LoadSettingAsList(uint32_t parent, uint32_t* inOut, const char* name, int32_t flags,
                              int32_t scope);
    int32_t DeleteSetting(const char* name, int32_t mode, int32_t scope);
    int32_t SettingExists(const char* name, int32_t mode, int32_t scope);
    int32_t LookUpString(const char* name, int32_t mode, int32_t scope, char* buffer, uint64_t* size);
    int32_t BeginSettingAccess();
    int32_t EndSettingAccess();

    PublicLock& Lock() { return publicLock_; }

private:
    Store();

    // Look-ups; the mutex is held.
    [[gnu::always_inline]] Node* Resolve(uint32_t h) const;
    // The list a list argument names: a list id, or a list component's handle.
    List* ResolveList(uint32_t h) const;
    // The handle of the list's first component; the list itself when it is
    // empty (the empty root: kInvalid, as its position 0 is the root).
    uint32_t FirstChildOf(const List* list) const;
    // Inline: the look-ups run for every access; their reports do not.
    int32_t FindNode(uint32_t h, Node*& node) const;
    int32_t FindProperty(uint32_t h, Property*& prop) const;
    [[gnu::cold, gnu::noinline]] static int32_t NoComponent(uint32_t h);
    [[gnu::cold, gnu::noinline]] static int32_t NotAProperty(const Node* n);
    int32_t FindList(uint32_t h, List*& list) const;

    // Tree changes; the mutex is held.
    int32_t AllocateList(const std::string& name, uint32_t flags, List*& list);
    // -2036 unless `needed` list ids are free, so that nothing is left half made.
    int32_t EnsureListIds(size_t needed) const;
    size_t CountLists(const List* root) const;
    int32_t ChoosePosition(List* parent, uint32_t requested, uint16_t& position);
    void Place(List* parent, uint16_t position, Node* node);
    void Propagate(List* parent, uint16_t position, Node* node);
    Node* DeriveNode(Node* base);
    List* DeriveListFrom(List* base, const std::string& name);
    List* CopyTree(List* source, const std::string& name);
    // DeriveList and CopyList: a new list made from `source` by `make`.
    using ListMaker = List* (Store::*)(List*, const std::string&);
    int32_t NewListFrom(uint32_t* out, uint32_t source, const char* name, ListMaker make,
                        const char* operation);
    void Detach(Node* node);
    void RemoveNode(Node* node);
    void Retire(std::unique_ptr<Node> node);
    void Retire(std::unique_ptr<PropData> data);
    void Retire(Text text);
    void ReleaseRetired();
    // After a Retire that kept something; the mutex is held.
    void MarkRetired();
    bool IsInSubtree(const Node* node, const List* root) const;
    void CountChange(Node* node);
    // Query 15: the change counter, advanced first when a change is pending
    // (for the pending components below too, so that a later change below
    // reaches this one again).
    static uint32_t ChangeCounter(Node* node);
    static void Fold(Node* node);
    void OwnData(Property* prop);

    // Callouts (StoreCalls.cpp).
    void CollectCallbacks(Node* node, int32_t kind, std::vector<CallbackCall>& calls);
    void CollectStale(Node* node, bool value, bool info, std::vector<CallbackCall>& calls);
    void CollectChanged(Node* changed, std::vector<ChangedCall>& calls);
    // The changed methods of one component and the lists above it.
    void CollectChangedOf(Node* target, std::vector<ChangedCall>& calls);
    void CollectSelected(Property* prop);
    int32_t RunCallbacks(std::unique_lock<StoreMutex>& lock, std::vector<CallbackCall>& calls,
                         const zkPropValue* values, int32_t valueCount, bool value);
    int32_t RunChanged(std::unique_lock<StoreMutex>& lock, std::vector<ChangedCall>& calls);
    // `ranCallbacks` (when given) is set when callbacks ran, the lock released
    // meanwhile.
    int32_t RefreshBeforeUse(std::unique_lock<StoreMutex>& lock, uint32_t h, bool value, bool info,
                             bool* ranCallbacks = nullptr);

    // Value helpers (StoreValues.cpp).
    // One write of WriteValues up to its changed methods, which it adds to
    // `calls`; the mutex is held (callbacks may release it meanwhile).
    int32_t WriteCollecting(std::unique_lock<StoreMutex>& lock, uint32_t h, const zkPropValueBuffer* values,
                            int32_t index, int32_t mode, const zkPropValue* extra, int32_t extraCount,
                            int32_t access, std::vector<ChangedCall>& calls);
    // The common write: one number at an index of a property where no
    // callback has to run (no validator, no refresh due, on the property nor
    // on the base whose values it shows), done as WriteCollecting would do it;
    // false (nothing changed) where WriteCollecting must do it: other cases,
    // and every value it would refuse. Never releases the mutex.
    bool TryWriteOwnNumber(uint32_t h, int32_t kind, const zkPropSlot& in, int32_t index, int32_t access,
                           std::vector<ChangedCall>& calls);
    // Whether a validator (kind 2) is attached to `n`.
    bool HasValidator(const Node* n) const;
    // Counts a value change of `prop` and of the derived properties showing it.
    void CountValueChange(Property* prop);
    // The same for the derived properties showing it only.
    void CountShownChange(Property* prop);
    // Walks from `node` up through the lists above it, counting a change on
    // each when `count`; true when any of them has a changed method bound.
    static bool WalkUp(Node* node, bool count);
    // WalkUp for every derived property that shows the value of `prop`.
    static bool WalkShown(Property* prop, bool count);
    int32_t WriteLocked(Property* prop, const zkPropValueBuffer* values, int32_t index, int32_t mode,
                        const zkPropValue* extra, int32_t extraCount, bool& changed);
    int32_t RevertToBase(uint32_t h, std::vector<ChangedCall>& calls);
    int32_t SetValueCount(Property* prop, int64_t count);

    // Settings helpers (StoreSettings.cpp).
    void Snapshot(List* list, StoredNode& out);
    int32_t Build(const StoredNode& root, List*& built);
    int32_t ApplyStored(uint32_t target, const StoredNode& root, int32_t flags, const std::string& name);
    void CollectStaleTree(List* list, std::vector<uint32_t>& handles);

    friend class PublicLock;

    StoreMutex mutex_;
    std::vector<std::unique_ptr<List>> lists_; // index: list id; 0 is the root
    std::deque<uint16_t> freeIds_;
    std::unordered_map<uint32_t, std::shared_ptr<const Registration>> registrations_;
    uint32_t nextRegistration_ = 1;
    std::vector<std::unique_ptr<Node>> retiredNodes_;
    std::vector<std::unique_ptr<PropData>> retiredData_;
    std::vector<Text> retiredTexts_;
    std::atomic<bool> retiredAny_{false}; // something is kept; written under the mutex
    std::recursive_mutex settingsMutex_;
    PublicLock publicLock_;
};

// Every access resolves its handle: inline, so the common paths of other
// files need no call for it.
inline Node* Store::Resolve(uint32_t h) const {
    if (h == kInvalid)
        return nullptr;
    const uint32_t id = h >> 16;
    if (id >= lists_.size() || !lists_[id])
        return nullptr;
    if (h == 0)
        return lists_[0].get();
    return lists_[id]->At(h & 0xFFFF);
}

inline int32_t Store::FindNode(uint32_t h, Node*& node) const {
    node = Resolve(h);
    if (node)
        return 0;
    return NoComponent(h);
}

inline int32_t Store::FindProperty(uint32_t h, Property*& prop) const {
    Node* n = Resolve(h);
    if (!n)
        return NoComponent(h);
    if (!n->IsProperty())
        return NotAProperty(n);
    prop = static_cast<Property*>(n);
    return 0;
}

} // namespace zkprop
