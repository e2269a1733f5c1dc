// The store's components: lists, properties and methods.
//
// All of it is guarded by the store's internal mutex (Store::mutex_). Texts
// live in heap strings of their own (Text), so that a pointer handed to a
// caller stays put until the text is retired (Store::Retire).
#pragma once

#include "propstore/zkPropHandling.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace zkprop {

using Text = std::unique_ptr<std::string>;

inline Text MakeText(std::string s = std::string()) {
    return std::make_unique<std::string>(std::move(s));
}
inline Text CopyText(const Text& t) {
    return MakeText(t ? *t : std::string());
}
inline const char* TextPtr(const Text& t) {
    return t ? t->c_str() : "";
}

constexpr uint32_t kInvalid = ZKPROP_INVALID_HANDLE;
constexpr uint16_t kMaxPosition = 0xFFFD;
constexpr int64_t kMaxValueCount = int64_t(1) << 24;

// Limits at value indices -1..-4 (slot i = -index - 1).
struct Limits {
    zkPropSlot num[4] = {};
    Text text[4];
    uint8_t set = 0; // bit i: index -(i+1) was written
};

struct TableEntry {
    Text text;
    zkPropSlot value{}; // int64 for integer kinds, double for doubles
};

// What a property holds: values, limits and translation table.
struct PropData {
    std::vector<zkPropSlot> nums; // kinds 1 and 5 as int64, 2 as double, 3 as pointer
    std::vector<Text> texts;      // kind 4
    Limits limits;
    std::vector<TableEntry> table;

    std::unique_ptr<PropData> Clone() const;
    int64_t Count(int32_t kind) const {
        return kind == ZKPROP_KIND_TEXT ? int64_t(texts.size()) : int64_t(nums.size());
    }
    // Sets the count; new values are zero or empty.
    void Resize(int32_t kind, int64_t count);
};

// An attribute without a field of its own.
struct OtherAttribute {
    int32_t kind = 0;
    zkPropSlot value{};
    Text text;
};

struct Attributes {
    Text doc, text25, text31, displayName;
    int32_t int40 = 0, int41 = 0, int49 = 0, int51 = 0, visibility = 0, representation = 0;
    void* pointer = nullptr;
    std::map<int32_t, OtherAttribute> other;

    Attributes Clone() const;
};

// The entry and context of a method, shared by its copies.
struct MethodCore {
    zkPropMethodFn fn = nullptr;
    std::vector<zkPropValue> context;
    std::vector<std::string> contextTexts; // owned copies of text context values
    char result = 'i';
    std::string params; // one letter per argument
};

// A registered callback (kinds 1-3).
struct Registration {
    int32_t kind = 0;
    zkPropCallbackFn fn = nullptr;
    std::vector<zkPropValue> context;
    std::vector<std::string> contextTexts;
};

struct List;

struct Node {
    explicit Node(uint32_t t)
        : type(t) {}
    virtual ~Node() = default;

    uint32_t type;
    Text name;
    uint32_t flags = 0;
    Attributes attr;
    uint32_t changedMethod = kInvalid;
    std::vector<uint32_t> callbacks; // registrations, in attach order
    bool valueStale = false;         // attribute 50
    bool infoStale = false;
    bool hold = false;              // attribute 26
    // Query 15. A change marks the component and the lists above it
    // pending, up to the first one marked already (every list above a
    // pending component is pending too); the counter advances when it is
    // read while pending (Store::ChangeCounter). So a stream of writes below
    // one list writes nothing into the lists above it after the first one,
    // which keeps their nodes in the caches of every thread that reads them.
    uint32_t counter = 0;
    bool pending = false;
    std::vector<uint32_t> selected; // operation 24
    List* owner = nullptr;          // the list that holds it, null while not inserted
    uint16_t position = 0;

    bool IsList() const { return type == ZKPROP_TYPE_LIST; }
    bool IsMethod() const { return type == ZKPROP_TYPE_METHOD; }
    bool IsProperty() const { return (type & ZKPROP_TYPE_PROPERTY) != 0; }
    // Copies name, flags, attributes, changed method and callbacks.
    void CopyMetaFrom(const Node& other);
};

struct Property : Node {
    explicit Property(int32_t k)
        : Node(ZKPROP_TYPE_PROPERTY | uint32_t(k))
        , kind(k) {}

    int32_t kind;
    std::string format;
    std::unique_ptr<PropData> own; // null while a derived property shows its source
    Property* source = nullptr;    // the base property of a derived one
    std::vector<Property*> inheritors;

    // The property whose data this one shows.
    Property* Holder() {
        Property* p = this;
        while (!p->own && p->source)
            p = p->source;
        return p;
    }
    PropData& Data() { return *Holder()->own; }
    int64_t Count() { return Data().Count(kind); }
};

struct Method : Node {
    Method()
        : Node(ZKPROP_TYPE_METHOD) {}
    std::shared_ptr<const MethodCore> core;
};

struct List : Node {
    explicit List(uint16_t i)
        : Node(ZKPROP_TYPE_LIST)
        , id(i) {}

    uint16_t id;
    std::vector<Node*> slots; // owned, except sublists (owned by the store's table)
    uint32_t used = 0;
    uint32_t sublists = 0;                                        // how many of the slots hold lists
    std::unordered_map<std::string, std::vector<uint16_t>> names; // positions, ascending
    List* base = nullptr;
    std::vector<List*> derived;
    int32_t linkMode = 0;

    uint32_t ListId() const { return uint32_t(id) << 16; }
    Node* At(uint32_t pos) const { return pos < slots.size() ? slots[pos] : nullptr; }
    uint16_t NextFree() const; // one after the highest occupied position
};

// The handle of a component: its position in the list that holds it; the list
// id for a list that is not inserted.
inline uint32_t HandleOf(const Node* n) {
    if (n->owner)
        return n->owner->ListId() | n->position;
    if (n->IsList())
        return static_cast<const List*>(n)->ListId();
    return kInvalid;
}

} // namespace zkprop
