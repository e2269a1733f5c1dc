// Named settings: saving a list, applying a stored setting to a list, and
// building a new list from one.
#include "Store.h"

#include "LastError.h"
#include "SettingsStorage.h"
#include "SettingsXml.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>

namespace zkprop {
namespace {

std::string NameOf(const Node* n) {
    return n && n->name ? *n->name : std::string();
}

thread_local int tSettingBracket = 0;

void AddText(std::vector<StoredAttr>& attrs, int32_t id, const Text& text) {
    if (text)
        attrs.push_back(StoredAttr{id, ZKPROP_KIND_TEXT, 0, *text});
}

void AddNumber(std::vector<StoredAttr>& attrs, int32_t id, int32_t kind, int64_t value) {
    if (value != 0)
        attrs.push_back(StoredAttr{id, kind, value, std::string()});
}

// The attributes with a field of their own, in the order settings store them.
struct TextField {
    int32_t id;
    Text Attributes::*field;
};
struct NumberField {
    int32_t id;
    int32_t kind;
    int32_t Attributes::*field;
};
constexpr TextField kTextFields[] = {
    {ZKPROP_ATTR_DOC, &Attributes::doc},
    {ZKPROP_ATTR_TEXT25, &Attributes::text25},
    {ZKPROP_ATTR_TEXT31, &Attributes::text31},
    {ZKPROP_ATTR_DISPLAY_NAME, &Attributes::displayName},
};
constexpr NumberField kNumberFields[] = {
    {ZKPROP_ATTR_INT40, ZKPROP_KIND_INT32, &Attributes::int40},
    {ZKPROP_ATTR_INT41, ZKPROP_KIND_INT32, &Attributes::int41},
    {ZKPROP_ATTR_VISIBILITY, ZKPROP_KIND_VISIBILITY, &Attributes::visibility},
    {ZKPROP_ATTR_INT49, ZKPROP_KIND_INT32, &Attributes::int49},
    {ZKPROP_ATTR_INT51, ZKPROP_KIND_INT32, &Attributes::int51},
    {ZKPROP_ATTR_REPRESENTATION, ZKPROP_KIND_REPRESENTATION, &Attributes::representation},
};

template <typename Field, size_t N>
const Field* FieldOf(const Field (&fields)[N], int32_t id) {
    for (const Field& f : fields)
        if (f.id == id)
            return &f;
    return nullptr;
}

std::vector<StoredAttr> StoredAttributes(const Node& n) {
    std::vector<StoredAttr> attrs;
    for (const TextField& f : kTextFields)
        AddText(attrs, f.id, n.attr.*f.field);
    for (const NumberField& f : kNumberFields)
        AddNumber(attrs, f.id, f.kind, n.attr.*f.field);
    for (const auto& [id, a] : n.attr.other) {
        if (a.kind == ZKPROP_KIND_TEXT)
            AddText(attrs, id, a.text);
        else if (a.kind != ZKPROP_KIND_POINTER) // addresses mean nothing in another process
            attrs.push_back(
                StoredAttr{id, a.kind, a.kind == ZKPROP_KIND_INT32 ? a.value.i32 : a.value.i64, {}});
    }
    return attrs;
}

void ApplyAttributes(Node& n, const std::vector<StoredAttr>& attrs) {
    for (const StoredAttr& a : attrs) {
        if (const TextField* f = FieldOf(kTextFields, a.id)) {
            n.attr.*f->field = MakeText(a.text);
            continue;
        }
        if (const NumberField* f = FieldOf(kNumberFields, a.id)) {
            n.attr.*f->field = static_cast<int32_t>(a.number);
            continue;
        }
        if (a.id == ZKPROP_ATTR_VALUE_COUNT || a.id == ZKPROP_ATTR_FLAGS || a.id == ZKPROP_ATTR_POINTER ||
            a.id == ZKPROP_ATTR_HOLD || a.id == ZKPROP_ATTR_OUT_OF_DATE)
            continue; // carried by the element itself, or not stored
        OtherAttribute& o = n.attr.other[a.id];
        o.kind = a.kind;
        if (a.kind == ZKPROP_KIND_TEXT) {
            o.text = MakeText(a.text);
            o.value.s = o.text->c_str();
        } else {
            o.value.i64 = a.number;
        }
    }
}

} // namespace

// ---- saving --------------------------------------------------------------------

void Store::CollectStaleTree(List* list, std::vector<uint32_t>& handles) {
    for (Node* child : list->slots) {
        if (!child)
            continue;
        const bool stale = child->valueStale || child->infoStale || (child->flags & ZKPROP_FLAG_NOT_CACHED);
        if (stale && !child->callbacks.empty())
            handles.push_back(HandleOf(child));
        if (child->IsList())
            CollectStaleTree(static_cast<List*>(child), handles);
    }
}

void Store::Snapshot(List* root, StoredNode& out) {
    std::map<const List*, int32_t> ids;
    std::function<void(List*)> number = [&](List* l) {
        const int32_t id = static_cast<int32_t>(ids.size());
        ids[l] = id;
        for (Node* c : l->slots)
            if (c && c->IsList())
                number(static_cast<List*>(c));
    };
    number(root);
    std::function<void(Node*, StoredNode&)> take = [&](Node* n, StoredNode& s) {
        s.name = NameOf(n);
        s.flags = n->flags;
        s.position = n->owner ? n->position : -1;
        s.attrs = StoredAttributes(*n);
        if (n->IsList()) {
            auto* l = static_cast<List*>(n);
            s.isList = true;
            s.id = ids[l];
            if (l->base && ids.count(l->base))
                s.base = ids[l->base];
            for (Node* c : l->slots) {
                if (!c || c->IsMethod())
                    continue; // an entry cannot be stored
                auto child = std::make_unique<StoredNode>();
                take(c, *child);
                s.children.push_back(std::move(child));
            }
            return;
        }
        auto* p = static_cast<Property*>(n);
        const PropData& d = p->Data();
        s.kind = p->kind;
        s.count = p->Count();
        s.format = p->format;
        s.inherited = p->source && !p->own;
        if (p->kind == ZKPROP_KIND_POINTER)
            return; // addresses mean nothing in another process
        for (const TableEntry& e : d.table)
            s.table.emplace_back(*e.text, e.value);
        for (int i = 3; i >= 0; --i)
            if (d.limits.set & (1 << i)) {
                StoredValue v;
                v.index = -(i + 1);
                v.num = d.limits.num[i];
                if (d.limits.text[i])
                    v.text = *d.limits.text[i];
                s.values.push_back(std::move(v));
            }
        for (int64_t i = 0; i < s.count; ++i) {
            StoredValue v;
            v.index = static_cast<int32_t>(i);
            if (p->kind == ZKPROP_KIND_TEXT)
                v.text = *d.texts[size_t(i)];
            else
                v.num = d.nums[size_t(i)];
            s.values.push_back(std::move(v));
        }
    };
    take(root, out);
}

int32_t Store::SaveSetting(uint32_t listHandle, const char* name, int32_t flags, int32_t scope) {
    if (!name)
        return Fail(ZKPROP_E_INVALID_INPUT, "SaveSetting: null name");
    std::lock_guard<std::recursive_mutex> settings(settingsMutex_);
    StoredNode root;
    {
        std::unique_lock<StoreMutex> lock(mutex_);
        List* list = nullptr;
        if (int32_t rc = FindList(listHandle, list))
            return rc;
        // What is stored must be current: let out-of-date components refresh first.
        std::vector<uint32_t> stale;
        CollectStaleTree(list, stale);
        for (uint32_t h : stale)
            RefreshBeforeUse(lock, h, true, true);
        if (int32_t rc = FindList(listHandle, list))
            return rc;
        Snapshot(list, root);
    }
    return WriteStored(name, FormOf(flags), scope, WriteSettingXml(root));
}

// ---- building a new list -------------------------------------------------------

int32_t Store::Build(const StoredNode& stored, List*& built) {
    std::map<int32_t, List*> byId;
    std::vector<std::pair<const StoredNode*, List*>> lists;
    std::vector<Property*> inheritedProps;
    std::function<int32_t(const StoredNode&, List*&)> buildList = [&](const StoredNode& s,
                                                                      List*& out) -> int32_t {
        if (int32_t rc = AllocateList(s.name, s.flags, out))
            return rc;
        ApplyAttributes(*out, s.attrs);
        if (s.id >= 0)
            byId[s.id] = out;
        lists.emplace_back(&s, out);
        for (const auto& c : s.children) {
            uint16_t position = 0;
            if (int32_t rc =
                    ChoosePosition(out, c->position >= 0 ? uint32_t(c->position) : kInvalid, position))
                return rc;
            if (c->isList) {
                List* child = nullptr;
                const int32_t rc = buildList(*c, child);
                if (child)
                    Place(out, position, child);
                if (rc)
                    return rc;
                continue;
            }
            auto* p = new Property(c->kind);
            p->name = MakeText(c->name);
            p->flags = c->flags;
            p->format = c->format;
            ApplyAttributes(*p, c->attrs);
            p->own = std::make_unique<PropData>();
            p->own->Resize(c->kind, c->count);
            for (const StoredValue& v : c->values) {
                if (v.index >= 0) {
                    if (c->kind == ZKPROP_KIND_TEXT)
                        p->own->texts[size_t(v.index)] = MakeText(v.text);
                    else
                        p->own->nums[size_t(v.index)] = v.num;
                } else {
                    const int l = -v.index - 1;
                    p->own->limits.set |= static_cast<uint8_t>(1 << l);
                    p->own->limits.num[l] = v.num;
                    if (c->kind == ZKPROP_KIND_TEXT)
                        p->own->limits.text[l] = MakeText(v.text);
                }
            }
            for (const auto& [text, value] : c->table)
                p->own->table.push_back(TableEntry{MakeText(text), value});
            Place(out, position, p);
            if (c->inherited)
                inheritedProps.push_back(p);
        }
        return 0;
    };
    built = nullptr;
    const int32_t rc = buildList(stored, built);
    if (rc) {
        // Nothing half built stays behind.
        if (built)
            RemoveNode(built);
        built = nullptr;
        return rc;
    }
    // Derived lists read their bases again, where the base has the component.
    for (auto& [s, list] : lists) {
        if (s->base < 0)
            continue;
        List* base = byId.at(s->base);
        list->base = base;
        base->derived.push_back(list);
    }
    for (Property* p : inheritedProps) {
        List* base = p->owner ? p->owner->base : nullptr;
        Node* b = base ? base->At(p->position) : nullptr;
        if (!b || !b->IsProperty() || static_cast<Property*>(b)->kind != p->kind)
            continue; // keeps the values it was stored with
        Retire(std::move(p->own));
        p->own.reset();
        p->source = static_cast<Property*>(b);
        p->source->inheritors.push_back(p);
    }
    return 0;
}

int32_t Store::LoadSettingAsList(uint32_t parentHandle, uint32_t* inOut, const char* name, int32_t flags,
                                 int32_t scope) {
    if (!name || !inOut)
        return Fail(ZKPROP_E_INVALID_INPUT, "LoadSettingAsList: null argument");
    std::lock_guard<std::recursive_mutex> settings(settingsMutex_);
    std::string text;
    if (int32_t rc = ReadStored(name, FormOf(flags), scope, text))
        return rc;
    StoredNode stored;
    if (int32_t rc = ReadSettingXml(text, stored))
        return rc;
    std::lock_guard<StoreMutex> lock(mutex_);
    List* parent = nullptr;
    if (int32_t rc = FindList(parentHandle, parent))
        return rc;
    uint16_t position = 0;
    if (int32_t rc = ChoosePosition(parent, *inOut, position))
        return rc;
    List* built = nullptr;
    if (int32_t rc = Build(stored, built))
        return rc;
    Place(parent, position, built);
    *inOut = HandleOf(built);
    return 0;
}

// ---- applying to an existing list ----------------------------------------------

int32_t Store::ApplyStored(uint32_t target, const StoredNode& root, int32_t flags, const std::string& name) {
    struct Assignment {
        uint32_t handle;
        const StoredNode* stored;
        std::string name;
    };
    std::vector<Assignment> values;
    std::vector<std::pair<uint32_t, const StoredNode*>> docs;
    const bool withDocs = (flags & ZKPROP_STORAGE_DOCUMENTATION) != 0;
    {
        std::lock_guard<StoreMutex> lock(mutex_);
        List* list = nullptr;
        if (int32_t rc = FindList(target, list))
            return rc;
        // The k-th component of a name meets the k-th stored one of that name.
        std::function<void(const StoredNode&, List*)> match = [&](const StoredNode& s, List* l) {
            std::map<std::string, std::vector<Node*>> live;
            for (Node* n : l->slots)
                if (n)
                    live[NameOf(n)].push_back(n);
            std::map<std::string, size_t> used;
            for (const auto& c : s.children) {
                auto it = live.find(c->name);
                const size_t k = used[c->name]++;
                if (it == live.end() || k >= it->second.size())
                    continue;
                Node* n = it->second[k];
                if (c->isList != n->IsList())
                    continue;
                if (withDocs)
                    docs.emplace_back(HandleOf(n), c.get());
                if (c->isList) {
                    match(*c, static_cast<List*>(n));
                    continue;
                }
                auto* p = static_cast<Property*>(n);
                if ((p->flags & ZKPROP_FLAG_WRITABLE) && p->kind != ZKPROP_KIND_POINTER &&
                    c->kind != ZKPROP_KIND_POINTER)
                    values.push_back(Assignment{HandleOf(p), c.get(), c->name});
            }
        };
        match(root, list);
    }

    int32_t first = 0;
    std::string firstText, firstName;
    int failures = 0;
    const auto note = [&](int32_t rc, const std::string& property) {
        if (rc == 0)
            return;
        ++failures;
        if (first == 0) {
            first = rc;
            firstText = ThreadLastError().text;
            firstName = property;
        }
    };
    for (const Assignment& a : values) {
        const StoredNode& s = *a.stored;
        {
            std::unique_lock<StoreMutex> lock(mutex_);
            Property* p = nullptr;
            if (int32_t rc = FindProperty(a.handle, p)) {
                note(rc, a.name);
                continue;
            }
            if (s.inherited && p->source) {
                std::vector<ChangedCall> calls;
                RevertToBase(a.handle, calls);
                note(RunChanged(lock, calls), a.name);
                continue;
            }
            if (!(p->flags & ZKPROP_FLAG_COUNT_FOLLOWS_DATA) && p->Count() != s.count)
                if (int32_t rc = SetValueCount(p, s.count)) {
                    note(rc, a.name);
                    continue;
                }
        }
        std::vector<zkPropSlot> slots(static_cast<size_t>(s.count));
        std::vector<zkPropValue> lengths;
        std::vector<const std::string*> texts(static_cast<size_t>(s.count), nullptr);
        for (const StoredValue& v : s.values)
            if (v.index >= 0) {
                slots[size_t(v.index)] = v.num;
                texts[size_t(v.index)] = &v.text;
            }
        const bool isText = s.kind == ZKPROP_KIND_TEXT;
        static const std::string kEmpty;
        if (isText) {
            lengths.resize(slots.size());
            for (size_t i = 0; i < slots.size(); ++i) {
                const std::string& t = texts[i] ? *texts[i] : kEmpty;
                slots[i].s = t.c_str();
                lengths[i].kind = ZKPROP_KIND_INT64;
                lengths[i].v.i64 = static_cast<int64_t>(t.size());
            }
        }
        const zkPropValueBuffer buffer{s.kind, 0, s.count, slots.data()};
        note(WriteValues(a.handle, &buffer, 0, isText ? ZKPROP_WRITE_WITH_LENGTH : ZKPROP_WRITE_PLAIN,
                         lengths.data(), static_cast<int32_t>(lengths.size()), ZKPROP_ACCESS_DRIVER),
             a.name);
    }
    for (const auto& [h, s] : docs)
        for (int32_t id : {ZKPROP_ATTR_DOC, ZKPROP_ATTR_DISPLAY_NAME})
            if (const StoredAttr* a = s->Attr(id)) {
                zkPropValue v{};
                v.kind = ZKPROP_KIND_TEXT;
                v.v.s = a->text.c_str();
                note(SetAttribute(h, id, &v, 1), s->name);
            }
    if (first == 0)
        return 0;
    return Fail(first, "Setting '" + name + "': " + std::to_string(failures) +
                           " value(s) could not be applied; the first, of '" + firstName + "': " + firstText);
}

int32_t Store::LoadSetting(uint32_t listHandle, const char* name, int32_t flags, int32_t scope) {
    if (!name)
        return Fail(ZKPROP_E_INVALID_INPUT, "LoadSetting: null name");
    std::lock_guard<std::recursive_mutex> settings(settingsMutex_);
    std::string text;
    if (int32_t rc = ReadStored(name, FormOf(flags), scope, text))
        return rc;
    StoredNode stored;
    if (int32_t rc = ReadSettingXml(text, stored))
        return rc;
    return ApplyStored(listHandle, stored, flags, name);
}

// ---- the rest ------------------------------------------------------------------

int32_t Store::DeleteSetting(const char* name, int32_t mode, int32_t scope) {
    if (!name)
        return Fail(ZKPROP_E_INVALID_INPUT, "DeleteSetting: null name");
    std::lock_guard<std::recursive_mutex> settings(settingsMutex_);
    return DeleteStored(name, FormOf(mode), scope);
}

int32_t Store::SettingExists(const char* name, int32_t mode, int32_t scope) {
    if (!name)
        return Fail(ZKPROP_E_INVALID_INPUT, "SettingExists: null name");
    return StoredExists(name, FormOf(mode), scope);
}

int32_t Store::LookUpString(const char* name, int32_t mode, int32_t scope, char* buffer, uint64_t* size) {
    if (!name || !size)
        return Fail(ZKPROP_E_INVALID_INPUT, "LookUpString: null argument");
    std::string text;
    {
        std::lock_guard<std::recursive_mutex> settings(settingsMutex_);
        if (int32_t rc = ReadStored(name, FormOf(mode), scope, text))
            return rc;
    }
    StoredNode stored;
    if (int32_t rc = ReadSettingXml(text, stored))
        return rc;
    const StoredAttr* id = stored.Attr(ZKPROP_ATTR_TEXT25);
    const std::string result = id ? id->text : std::string();
    const uint64_t needed = result.size() + 1;
    if (!buffer) {
        *size = needed;
        return 0;
    }
    if (*size < needed) {
        *size = needed;
        return Failf(ZKPROP_E_BUFFER_TOO_SMALL, "LookUpString: %llu bytes needed",
                     static_cast<unsigned long long>(needed));
    }
    std::memcpy(buffer, result.c_str(), needed);
    *size = needed;
    return 0;
}

int32_t Store::BeginSettingAccess() {
    settingsMutex_.lock();
    ++tSettingBracket;
    return 0;
}

int32_t Store::EndSettingAccess() {
    if (tSettingBracket == 0)
        return Fail(ZKPROP_E_UNSUPPORTED_OPERATION, "EndSettingAccess without BeginSettingAccess");
    --tSettingBracket;
    settingsMutex_.unlock();
    return 0;
}

} // namespace zkprop
