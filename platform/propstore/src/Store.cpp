// The store's tree: lists, components, queries and attributes.
#include "Store.h"

#include "LastError.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace zkprop {
namespace {

constexpr size_t kMaxLists = 0xFFFF; // ids 0..0xFFFE; 0xFFFF would make the invalid handle

// A null node or a node without a name gives an empty string, so the error messages can be built
// without checking first.
std::string NameOf(const Node* n) {
    return n && n->name ? *n->name : std::string();
}

// An integer from a typed value of an integer kind.
bool IntegerOf(const zkPropValue& v, int64_t& out) {
    // The handle and the two 32-bit display kinds count as integers too, because callers may pass
    // any of them for an integer attribute. On false, out keeps what the caller put there.
    switch (v.kind) {
    case ZKPROP_KIND_INT32:
    case ZKPROP_KIND_VISIBILITY:
    case ZKPROP_KIND_REPRESENTATION:
        out = v.v.i32;
        return true;
    case ZKPROP_KIND_INT64:
        out = v.v.i64;
        return true;
    case ZKPROP_KIND_HANDLE:
        out = v.v.h;
        return true;
    default:
        return false;
    }
}

// Returns a reference, not a copy: PutText hands out the c_str() of what it gets, so the empty
// text has to be a static that outlives the call.
const std::string& TextOf(const Text& t) {
    static const std::string empty;
    return t ? *t : empty;
}

// The value goes in through the 64-bit member whatever the kind says, so the whole slot is
// defined. Handles arrive as unsigned 32-bit numbers and are widened without a sign: 0xFFFFFFFF is
// stored as 4294967295, not as -1.
zkPropValue IntValue(int32_t kind, int64_t value) {
    zkPropValue r{};
    r.kind = kind;
    r.v.i64 = value;
    return r;
}

// The texts are statics for the same reason as in TextOf: a query may return a pointer to their
// characters, which must stay valid after the call.
const std::string& TypeText(const Node* n) {
    static const std::string kList = "list", kMethod = "method", kInt = "int property",
                             kDouble = "double property", kPointer = "pointer property",
                             kString = "string property", kInt64 = "int64 property";
    if (n->IsList())
        return kList;
    if (n->IsMethod())
        return kMethod;
    switch (static_cast<const Property*>(n)->kind) {
    case ZKPROP_KIND_INT32:
        return kInt;
    case ZKPROP_KIND_DOUBLE:
        return kDouble;
    case ZKPROP_KIND_POINTER:
        return kPointer;
    case ZKPROP_KIND_TEXT:
        return kString;
    default:
        return kInt64;
    }
}

// Queries whose answer is information a refresh callback may renew.
bool IsInfoQuery(int32_t query) {
    switch (query) {
    case ZKPROP_QUERY_TRANSLATION_COUNT:
    case ZKPROP_QUERY_FLAGS:
    case ZKPROP_QUERY_DOC:
    case ZKPROP_QUERY_TEXT25:
    case ZKPROP_QUERY_TEXT31:
    case ZKPROP_QUERY_VISIBILITY:
    case ZKPROP_QUERY_DISPLAY_NAME:
    case ZKPROP_QUERY_INT49:
    case ZKPROP_QUERY_REPRESENTATION:
        return true;
    default:
        return false;
    }
}

// A text result: a pointer into store memory, or a copy into the caller's
// buffer when the input gives its size.
int32_t PutText(const std::string& text, const zkPropValue* in, int32_t inCount, zkPropValue& out) {
    // Copying needs all of this at once: an INT64 size as the first input, and an output already
    // marked as text with a buffer pointer in it. If one is missing, the call falls through to
    // returning a pointer.
    if (inCount > 0 && in && in[0].kind == ZKPROP_KIND_INT64 && out.kind == ZKPROP_KIND_TEXT && out.v.p) {
        const int64_t size = in[0].v.i64;
        // The size must cover the terminating zero: "abc" needs 4 bytes, and 3 is refused with
        // nothing copied. The negative test comes first, since a size of -1 cast to unsigned would
        // pass as a huge buffer.
        if (size < 0 || static_cast<uint64_t>(size) < text.size() + 1)
            return Failf(ZKPROP_E_BUFFER_TOO_SMALL, "The buffer of %lld bytes is too small for %zu bytes",
                         static_cast<long long>(size), text.size() + 1);
        std::memcpy(out.v.p, text.c_str(), text.size() + 1);
        return 0;
    }
    // The pointer belongs to the store. When an attribute text is replaced, Retire keeps the old
    // one alive while the public lock is held, so a caller that goes on using the pointer should
    // hold that lock.
    out.kind = ZKPROP_KIND_TEXT;
    out.v.s = text.c_str();
    return 0;
}

// Doubles are compared by value, not by bits: 0.0 equals -0.0, and a NaN differs even from itself.
bool SlotEquals(int32_t kind, const zkPropSlot& a, const zkPropSlot& b) {
    switch (kind) {
    case ZKPROP_KIND_DOUBLE:
        return a.d == b.d;
    case ZKPROP_KIND_POINTER:
        return a.p == b.p;
    default:
        return a.i64 == b.i64;
    }
}

} // namespace

Store& Store::Instance() {
    // Never destroyed: threads and other libraries may use the store until the
    // process ends.
    static Store* store = new Store;
    return *store;
}

Store::Store()
    : publicLock_([this] { ReleaseRetired(); }) {
    // The root takes id 0 and therefore handle 0. It must be the first entry, because other
    // methods recognise the root by comparing with lists_[0], and DeleteList and RemoveComponent
    // refuse to remove it.
    auto root = std::make_unique<List>(0);
    root->name = MakeText("Root");
    root->flags = 3;
    lists_.push_back(std::move(root));
}

// ---- look-ups ------------------------------------------------------------------

uint32_t Store::FirstChildOf(const List* list) const {
    // An empty list answers with its own handle, so a caller can tell "no child" by comparing the
    // result with the handle of the list.
    uint32_t result = list->ListId();
    for (size_t pos = 0; pos < list->slots.size(); ++pos)
        if (list->slots[pos]) {
            // A component handle is the list id in the high 16 bits and the position in the low
            // 16: position 5 of list 2 is 0x00020005.
            result = list->ListId() | uint32_t(pos);
            break;
        }
    if (result == 0 && list == lists_[0].get() && list->used == 0)
        result = kInvalid; // position 0 of the root is the root itself
    return result;
}

List* Store::ResolveList(uint32_t h) const {
    // A list id (low 16 bits 0) always names the list itself, even when its
    // position 0 holds a sublist; any other handle must name a list component.
    if (h == kInvalid)
        return nullptr;
    // 0x00030000 is looked up as lists_[3] directly, while 0x00030002 goes through Resolve and
    // must find a list at position 2 of list 3. The entry of a deleted list is null, so its id
    // gives null here until it is used again.
    if ((h & 0xFFFF) == 0) {
        const uint32_t id = h >> 16;
        return id < lists_.size() ? lists_[id].get() : nullptr;
    }
    Node* n = Resolve(h);
    return (n && n->IsList()) ? static_cast<List*>(n) : nullptr;
}

// The reports of the look-ups, out of line: the look-ups run for every access.
int32_t Store::NoComponent(uint32_t h) {
    if (h == kInvalid)
        return Fail(ZKPROP_E_INVALID_COMPONENT, "Invalid component handle 0xFFFFFFFF");
    return Failf(ZKPROP_E_INVALID_COMPONENT, "Component ID 0x%08x is invalid: no component there", h);
}

int32_t Store::NotAProperty(const Node* n) {
    return Fail(ZKPROP_E_NOT_A_PROPERTY,
                "Component '" + NameOf(n) + "' is not a property. Unable to perform property operation.");
}

// On failure list is null and the code tells two cases apart: the handle names a component of
// another type, or it names nothing at all. The mutex must be held, as the pointer is good only
// while the tree cannot change.
int32_t Store::FindList(uint32_t h, List*& list) const {
    list = ResolveList(h);
    if (list)
        return 0;
    if (Node* n = Resolve(h))
        return Fail(ZKPROP_E_NOT_A_LIST,
                    "Component '" + NameOf(n) + "' is not a list. Unable to perform list operation.");
    return Failf(ZKPROP_E_INVALID_LIST, "Invalid list ID 0x%08x", h);
}

// Walks up the owners, which costs the depth of the tree and not its size. A node counts as part
// of its own subtree, so InsertList also refuses to put a list into itself. The walk ends because
// that same check keeps the owner chain free of cycles.
bool Store::IsInSubtree(const Node* node, const List* root) const {
    for (const Node* n = node; n; n = n->owner)
        if (n == root)
            return true;
    return false;
}

// ---- tree changes --------------------------------------------------------------

int32_t Store::AllocateList(const std::string& name, uint32_t flags, List*& list) {
    // Gives out a list that has an id but no owner. lists_ owns the object from here on, and the
    // caller gets a plain pointer. On failure list is left unchanged and the last error is set.
    uint16_t id;
    // Freed ids are used before the table grows, and the oldest first, since RemoveNode appends at
    // the back. This puts off the moment when an old handle starts to name a different list.
    if (!freeIds_.empty()) {
        id = freeIds_.front();
        freeIds_.pop_front();
    } else if (lists_.size() < kMaxLists) {
        // The id is the size before growing: with 5 entries the new list gets id 5. The entry
        // added here is null until the finished list is moved in below.
        id = static_cast<uint16_t>(lists_.size());
        lists_.emplace_back();
    } else {
        return Fail(ZKPROP_E_NO_FREE_LIST, "Cannot allocate a new list until an old one has been deleted");
    }
    auto created = std::make_unique<List>(id);
    created->name = MakeText(name);
    created->flags = flags;
    list = created.get();
    lists_[id] = std::move(created);
    return 0;
}

// Lets a caller find out before building a tree whether all its lists will get an id. With 3 freed
// ids and 65530 entries in the table, 3 + (65535 - 65530) = 8 lists can still be made. The
// subtraction cannot go below zero because AllocateList stops growing the table at kMaxLists.
int32_t Store::EnsureListIds(size_t needed) const {
    const size_t available = freeIds_.size() + (kMaxLists - lists_.size());
    if (needed > available)
        return Fail(ZKPROP_E_NO_FREE_LIST, "Cannot allocate a new list until an old one has been deleted");
    return 0;
}

// Counts the list itself and all lists below it; properties and methods use no list id. A list
// with two sublists, one of which holds another list, gives 4.
size_t Store::CountLists(const List* root) const {
    size_t n = 1;
    for (const Node* c : root->slots)
        if (c && c->IsList())
            n += CountLists(static_cast<const List*>(c));
    return n;
}

// Decides on a position but changes nothing; Place does that. Both must run under the same hold of
// the mutex, or the position could be taken in between.
int32_t Store::ChoosePosition(List* parent, uint32_t requested, uint16_t& position) {
    const bool isRoot = parent == lists_[0].get();
    // Only the low half of the request matters, so callers may pass a full handle: 0x00070003 asks
    // for position 3 whatever the list is. A request of kInvalid, or a low half from
    // ZKPROP_APPEND_POSITION up, leaves the choice to the store.
    const uint32_t low = requested & 0xFFFF;
    if (requested == kInvalid || low >= ZKPROP_APPEND_POSITION) {
        uint32_t next = parent->NextFree();
        // Position 0 of the root would have handle 0, which is the handle of the root itself, so
        // the first component of the root goes to position 1.
        if (isRoot && next == 0)
            next = 1;
        if (next > kMaxPosition)
            return Fail(ZKPROP_E_CANT_REGISTER, "List '" + NameOf(parent) + "' has no free position left");
        position = static_cast<uint16_t>(next);
        return 0;
    }
    if (isRoot && low == 0)
        return Fail(ZKPROP_E_POSITION_OCCUPIED,
                    "List entry occupied already: position 0 of the root is reserved");
    if (parent->At(low))
        return Failf(ZKPROP_E_POSITION_OCCUPIED, "List entry occupied already: position %u of list '%s'", low,
                     NameOf(parent).c_str());
    position = static_cast<uint16_t>(low);
    return 0;
}

// Links a node into a list and keeps slots, used, sublists, the name index and the node's back
// link in step; Detach undoes exactly this. The position must be free and the node must already
// have its name, because the name is indexed here.
void Store::Place(List* parent, uint16_t position, Node* node) {
    // A position beyond the end is allowed. The gap is filled with null entries, so code that
    // walks slots has to test each one.
    if (parent->slots.size() <= position)
        parent->slots.resize(size_t(position) + 1, nullptr);
    parent->slots[position] = node;
    ++parent->used;
    if (node->IsList())
        ++parent->sublists;
    node->owner = parent;
    node->position = position;
    // Several components of a list may share a name. Their positions are kept in ascending order,
    // so 5 added to 2 and 7 gives 2, 5, 7, and a look-up by name finds the lowest position first.
    std::vector<uint16_t>& positions = parent->names[NameOf(node)];
    positions.insert(std::upper_bound(positions.begin(), positions.end(), position), position);
    CountChange(parent);
    // Placing a copy in a derived list comes back to Place, which propagates again, so lists
    // derived from derived lists are reached as well.
    Propagate(parent, position, node);
}

// A component created in a base list appears in every derived list that has
// the position free.
void Store::Propagate(List* parent, uint16_t position, Node* node) {
    // The loop runs over a copy of the vector, so it stays valid whatever the recursive calls
    // below append to the derived lists they touch.
    const std::vector<List*> derived = parent->derived;
    for (List* d : derived) {
        // Skips a derived list that is the new node itself or lies inside it, since that would put
        // a copy of the node within the node. An occupied position is skipped too, so what a
        // derived list already holds there is kept.
        if (d == node || (node->IsList() && IsInSubtree(d, static_cast<List*>(node))) || d->At(position))
            continue;
        if (Node* copy = DeriveNode(node))
            Place(d, position, copy);
    }
}

// Makes an unplaced node that follows the base. A list is derived with all it contains, and a
// method shares the core of its base. The result is null only when a list could not get an id.
Node* Store::DeriveNode(Node* base) {
    if (base->IsList())
        return DeriveListFrom(static_cast<List*>(base), NameOf(base));
    if (base->IsMethod()) {
        auto* m = new Method;
        m->CopyMetaFrom(*base);
        m->core = static_cast<Method*>(base)->core;
        return m;
    }
    auto* b = static_cast<Property*>(base);
    auto* p = new Property(b->kind);
    p->CopyMetaFrom(*b);
    p->format = b->format;
    // The new property has no data of its own and reads through its source until OwnData gives it
    // some. The entry in inheritors is the way back: RemoveNode needs it to hand the values on
    // before the source goes away.
    p->source = b;
    b->inheritors.push_back(p);
    return p;
}

List* Store::DeriveListFrom(List* base, const std::string& name) {
    List* list = nullptr;
    if (AllocateList(name, base->flags, list))
        return nullptr;
    const std::string keep = name;
    list->CopyMetaFrom(*base);
    // The name is set after CopyMetaFrom, so the requested one wins over anything that call brings
    // along.
    list->name = MakeText(keep);
    list->linkMode = base->linkMode;
    list->base = base;
    base->derived.push_back(list);
    // Children keep the position they have in the base: the one at 0x00020005 appears in a new
    // list 9 as 0x00090005. Propagate relies on this, as it matches base and derived list by
    // position alone.
    for (size_t pos = 0; pos < base->slots.size(); ++pos)
        if (Node* child = base->slots[pos])
            if (Node* copy = DeriveNode(child))
                Place(list, static_cast<uint16_t>(pos), copy);
    return list;
}

// Makes an independent copy: own values are cloned, while a link to a base or source is kept as a
// link. A link that points inside the copied tree is moved to the matching copy. If B derives from
// A and both are copied, the new B derives from the new A; if only B is copied, it still derives
// from the old A.
List* Store::CopyTree(List* source, const std::string& name) {
    std::unordered_map<const Node*, Node*> copies;
    // First the structure, then the links to bases, which may be copies too.
    std::function<List*(List*, const std::string&)> copyList = [&](List* src, const std::string& n) -> List* {
        List* list = nullptr;
        if (AllocateList(n, src->flags, list))
            return nullptr;
        list->CopyMetaFrom(*src);
        list->name = MakeText(n);
        list->linkMode = src->linkMode;
        // The map from original to copy is what the second pass uses to tell links inside the tree
        // from links that lead out of it.
        copies[src] = list;
        for (size_t pos = 0; pos < src->slots.size(); ++pos) {
            Node* child = src->slots[pos];
            if (!child)
                continue;
            Node* copy = nullptr;
            if (child->IsList()) {
                copy = copyList(static_cast<List*>(child), NameOf(child));
            } else if (child->IsMethod()) {
                auto* m = new Method;
                m->CopyMetaFrom(*child);
                m->core = static_cast<Method*>(child)->core;
                copy = m;
            } else {
                auto* c = static_cast<Property*>(child);
                auto* p = new Property(c->kind);
                p->CopyMetaFrom(*c);
                p->format = c->format;
                // A property without its own data gets none here either, so the copy goes on
                // showing the values of its source.
                if (c->own)
                    p->own = c->own->Clone();
                // This still points at the original's source, and the source does not know of the
                // copy yet. The second pass corrects the pointer and enters the copy in
                // inheritors.
                p->source = c->source;
                copy = p;
            }
            if (copy) {
                copies[child] = copy;
                // No derived list is linked to the new lists during this pass, so Place has nobody
                // to propagate to. With the links set earlier, a copied base would create
                // components in its copied derived list, and they would take the positions meant
                // for that list's own children.
                Place(list, static_cast<uint16_t>(pos), copy);
            }
        }
        return list;
    };
    List* root = copyList(source, name);
    // The map has no particular order, which does no harm: all copies exist by now, so each link
    // can be settled on its own.
    for (auto& [original, copy] : copies) {
        if (copy->IsList()) {
            const List* o = static_cast<const List*>(original);
            if (o->base) {
                auto it = copies.find(o->base);
                List* base = it != copies.end() ? static_cast<List*>(it->second) : o->base;
                static_cast<List*>(copy)->base = base;
                base->derived.push_back(static_cast<List*>(copy));
            }
        } else if (copy->IsProperty()) {
            auto* p = static_cast<Property*>(copy);
            if (p->source) {
                auto it = copies.find(p->source);
                if (it != copies.end())
                    p->source = static_cast<Property*>(it->second);
                p->source->inheritors.push_back(p);
            }
        }
    }
    return root;
}

// Marks the node and its owners as changed and stops at the first one already marked. This rests
// on a rule: when a node is pending, its owners are pending too. Repeated changes to the same
// place therefore cost one test.
void Store::CountChange(Node* node) {
    for (Node* n = node; n && !n->pending; n = n->owner)
        n->pending = true;
}

// Changes are counted when somebody asks, not when they happen: five changes between two queries
// raise the counter by one. The number tells that something changed, not how often. As asking
// alters the node, it needs the mutex like a write.
uint32_t Store::ChangeCounter(Node* node) {
    if (node->pending)
        Fold(node);
    return node->counter;
}

void Store::Fold(Node* node) {
    ++node->counter;
    node->pending = false;
    if (!node->IsList())
        return;
    // Pending children have to be folded together with their list. If a child stayed pending under
    // a cleared owner, the next change in it would stop right there in CountChange and the owner
    // would never hear of it.
    for (Node* child : static_cast<List*>(node)->slots)
        if (child && child->pending)
            Fold(child);
}

// The reverse of Place. It finds the entries by the node's position and name, so neither may have
// changed since the node was placed. A list without an owner is left as it is. The slot becomes a
// null gap and the other components keep their handles.
void Store::Detach(Node* node) {
    List* owner = node->owner;
    if (!owner)
        return;
    owner->slots[node->position] = nullptr;
    --owner->used;
    if (node->IsList())
        --owner->sublists;
    auto it = owner->names.find(NameOf(node));
    if (it != owner->names.end()) {
        auto& positions = it->second;
        positions.erase(std::remove(positions.begin(), positions.end(), node->position), positions.end());
        // An emptied entry must go: the query for a named component tests only whether the name is
        // in the index, and the query for its position takes the first element without checking
        // for one.
        if (positions.empty())
            owner->names.erase(it);
    }
    CountChange(owner);
    node->owner = nullptr;
}

// Takes a node and everything below it out of the tree and retires it. Lists, properties and
// methods that were derived from it stay where they are and lose only the link. The caller must
// keep the root out of here.
void Store::RemoveNode(Node* node) {
    if (node->IsList()) {
        auto* list = static_cast<List*>(node);
        // Each removal clears its entry in slots through Detach, so the loop works on a copy. The
        // children go first, while their owner is still intact.
        for (Node* child : std::vector<Node*>(list->slots))
            if (child)
                RemoveNode(child);
        if (list->base) {
            auto& d = list->base->derived;
            d.erase(std::remove(d.begin(), d.end(), list), d.end());
        }
        for (List* d : list->derived)
            d->base = nullptr;
        Detach(list);
        const uint16_t id = list->id;
        // The entry in lists_ becomes null, so the id names no list until AllocateList gives it
        // out again. The object itself may live on among the retired nodes.
        std::unique_ptr<List> owned = std::move(lists_[id]);
        freeIds_.push_back(id);
        Retire(std::unique_ptr<Node>(owned.release()));
        return;
    }
    if (node->IsProperty()) {
        auto* prop = static_cast<Property*>(node);
        // Derived copies keep what they showed.
        for (Property* inheritor : prop->inheritors) {
            // An inheritor that already has its own values keeps them. The others get a copy now,
            // while prop can still reach its data: prop may itself be reading through a source,
            // and that link is cut further down.
            if (!inheritor->own)
                inheritor->own = prop->Data().Clone();
            inheritor->source = nullptr;
        }
        prop->inheritors.clear();
        if (prop->source) {
            auto& in = prop->source->inheritors;
            in.erase(std::remove(in.begin(), in.end(), prop), in.end());
            // The removed property may stay in memory for a while as a retired node. With its own
            // copy of the values it no longer depends on a source that could be removed before it.
            if (!prop->own)
                prop->own = prop->source->Data().Clone();
            prop->source = nullptr;
        }
    }
    Detach(node);
    Retire(std::unique_ptr<Node>(node));
}

// While someone holds the public lock they may still use pointers into the store, so the node is
// kept until the last release. Otherwise it is freed as the parameter goes out of scope. The mutex
// must be held, since it guards the retired vectors; the same goes for the two overloads below.
void Store::Retire(std::unique_ptr<Node> node) {
    if (!publicLock_.Held())
        return;
    retiredNodes_.push_back(std::move(node));
    MarkRetired();
}

void Store::Retire(std::unique_ptr<PropData> data) {
    if (!publicLock_.Held())
        return;
    retiredData_.push_back(std::move(data));
    MarkRetired();
}

void Store::Retire(Text text) {
    if (!text || !publicLock_.Held())
        return;
    retiredTexts_.push_back(std::move(text));
    MarkRetired();
}

void Store::MarkRetired() {
    // The last release of the public lock looks at the mark only; one that
    // came between the check in Retire and the mark may have missed it: then
    // the lock is free now, and what was kept is freed here.
    retiredAny_.store(true, std::memory_order_seq_cst);
    if (!publicLock_.Held()) {
        retiredAny_.store(false, std::memory_order_relaxed);
        retiredNodes_.clear();
        retiredData_.clear();
        retiredTexts_.clear();
    }
}

void Store::ReleaseRetired() {
    // Most releases find nothing kept: they need not take the mutex.
    if (!retiredAny_.load(std::memory_order_seq_cst))
        return;
    // Declared outside the locked block on purpose: the swap under the mutex is quick, and the
    // actual freeing happens when these go out of scope, after the mutex has been released.
    std::vector<std::unique_ptr<Node>> nodes;
    std::vector<std::unique_ptr<PropData>> data;
    std::vector<Text> texts;
    {
        std::lock_guard<StoreMutex> lock(mutex_);
        // Somebody may have taken the lock again meanwhile; the last release frees.
        if (publicLock_.Held())
            return;
        // The mark is cleared under the same hold of the mutex as the swap. Anything retired later
        // sets it again, so nothing stays behind unmarked.
        retiredAny_.store(false, std::memory_order_relaxed);
        nodes.swap(retiredNodes_);
        data.swap(retiredData_);
        texts.swap(retiredTexts_);
    }
}

// Copy on first write: gives an inheriting property its own values, starting from those it shows
// now, so that a write does not reach the source. The link to the source remains.
void Store::OwnData(Property* prop) {
    if (prop->own)
        return;
    prop->own = prop->Data().Clone();
}

// ---- operations ----------------------------------------------------------------

int32_t Store::CreateList(uint32_t* out, const char* name, int32_t linkMode, uint32_t flags) {
    // The new list has an id but no place in the tree; InsertList gives it one. Until then it can
    // be reached by its handle only, not by a search from the root.
    if (!out || !name)
        return Fail(ZKPROP_E_INVALID_INPUT, "CreateList: null argument");
    std::lock_guard<StoreMutex> lock(mutex_);
    List* list = nullptr;
    if (int32_t rc = AllocateList(name, flags, list))
        return rc;
    list->linkMode = linkMode;
    *out = list->ListId();
    return 0;
}

int32_t Store::DeriveList(uint32_t* out, uint32_t base, const char* name) {
    return NewListFrom(out, base, name, &Store::DeriveListFrom, "DeriveList");
}

int32_t Store::CopyList(uint32_t* out, uint32_t source, const char* name) {
    return NewListFrom(out, source, name, &Store::CopyTree, "CopyList");
}

// The common part of DeriveList and CopyList, which differ only in the member function that builds
// the tree. A null name means the name of the source.
int32_t Store::NewListFrom(uint32_t* out, uint32_t source, const char* name, ListMaker make,
                           const char* operation) {
    if (!out)
        return Fail(ZKPROP_E_INVALID_INPUT, std::string(operation) + ": null argument");
    std::lock_guard<StoreMutex> lock(mutex_);
    List* s = nullptr;
    if (int32_t rc = FindList(source, s))
        return rc;
    // The ids are checked for the whole subtree before anything is created. Running out halfway
    // would leave a partly built tree.
    if (int32_t rc = EnsureListIds(CountLists(s)))
        return rc;
    List* list = (this->*make)(s, name ? std::string(name) : NameOf(s));
    // The makers report failure only by null. The code comes from the thread's last error, which
    // Fail set when AllocateList gave up.
    if (!list)
        return ThreadLastError().code;
    *out = list->ListId();
    return 0;
}

// Deletes the whole subtree, whether or not the list has an owner. The root has to be refused by
// hand, as its handle is a valid list handle.
int32_t Store::DeleteList(uint32_t listHandle) {
    std::lock_guard<StoreMutex> lock(mutex_);
    List* list = nullptr;
    if (int32_t rc = FindList(listHandle, list))
        return rc;
    if (list == lists_[0].get())
        return Fail(ZKPROP_E_UNSUPPORTED_OPERATION, "The component 'Root' does not support this operation");
    RemoveNode(list);
    return 0;
}

int32_t Store::RemoveComponent(uint32_t h) {
    std::lock_guard<StoreMutex> lock(mutex_);
    Node* n = nullptr;
    if (int32_t rc = FindNode(h, n))
        return rc;
    if (n == lists_[0].get())
        return Fail(ZKPROP_E_UNSUPPORTED_OPERATION, "The component 'Root' does not support this operation");
    RemoveNode(n);
    return 0;
}

// inOut works both ways: it brings the wanted position, or a request to append, and takes back the
// handle the list has in its new place.
int32_t Store::InsertList(uint32_t parentHandle, uint32_t listHandle, uint32_t* inOut) {
    if (!inOut)
        return Fail(ZKPROP_E_INVALID_INPUT, "InsertList: null handle argument");
    std::lock_guard<StoreMutex> lock(mutex_);
    List* parent = nullptr;
    if (int32_t rc = FindList(parentHandle, parent))
        return rc;
    const uint32_t id = listHandle >> 16;
    List* list = (listHandle != kInvalid && id < lists_.size()) ? lists_[id].get() : nullptr;
    if (!list)
        return Failf(ZKPROP_E_INVALID_LIST, "Invalid list ID 0x%08x", listHandle);
    // A list can sit in one place only, because a node has a single owner and a single position. A
    // list that is placed already is refused rather than moved.
    if (list->owner || list == lists_[0].get())
        return Fail(ZKPROP_E_HAS_OWNER, "List '" + NameOf(list) + "' has an owner already");
    // Without this check a list could become its own ancestor, and walks along the owners, such as
    // IsInSubtree and CountChange, would lose their guaranteed end.
    if (IsInSubtree(parent, list))
        return Fail(ZKPROP_E_INCOMPATIBLE,
                    "List '" + NameOf(list) + "' cannot be inserted into its own subtree");
    uint16_t position = 0;
    if (int32_t rc = ChoosePosition(parent, *inOut, position))
        return rc;
    Place(parent, position, list);
    *inOut = HandleOf(list);
    return 0;
}

int32_t Store::CreateProperty(uint32_t listHandle, const char* name, int32_t kind, int64_t count,
                              uint32_t flags, const char* format, uint32_t* inOut) {
    if (!name || !inOut)
        return Fail(ZKPROP_E_INVALID_INPUT, "CreateProperty: null argument");
    if (kind < ZKPROP_KIND_INT32 || kind > ZKPROP_KIND_INT64)
        return Failf(ZKPROP_E_INVALID_VALUE_TYPE, "Property '%s': value kind %d is not supported", name,
                     kind);
    if (count < 0 || count > kMaxValueCount)
        return Failf(ZKPROP_E_INVALID_INPUT, "Property '%s': value count %lld out of range", name,
                     static_cast<long long>(count));
    std::lock_guard<StoreMutex> lock(mutex_);
    List* list = nullptr;
    if (int32_t rc = FindList(listHandle, list))
        return rc;
    // The position is settled before the property is allocated, so the error returns above have
    // nothing to free.
    uint16_t position = 0;
    if (int32_t rc = ChoosePosition(list, *inOut, position))
        return rc;
    auto* prop = new Property(kind);
    prop->name = MakeText(name);
    prop->flags = flags;
    prop->format = format ? format : "";
    prop->own = std::make_unique<PropData>();
    prop->own->Resize(kind, count);
    // Place comes last because it also creates the inheriting copies in derived lists, and those
    // take over kind, format and the rest as they stand at this moment. From here on the tree owns
    // the property.
    Place(list, position, prop);
    *inOut = HandleOf(prop);
    return 0;
}

int32_t Store::CreateMethod(uint32_t listHandle, const char* name, zkPropMethodFn fn,
                            const zkPropValue* context, int32_t contextCount, uint32_t flags,
                            uint32_t* inOut) {
    if (!name || !inOut)
        return Fail(ZKPROP_E_INVALID_INPUT, "CreateMethod: null argument");
    if (!fn)
        return Fail(ZKPROP_E_METHOD_POINTER,
                    std::string("The function pointer for Method '") + name + "' is invalid");
    if (contextCount < 0 || (contextCount > 0 && !context))
        return Fail(ZKPROP_E_INVALID_INPUT, "CreateMethod: invalid context");
    // The signature follows the last '@': the first letter is the result and the rest are the
    // parameters. "scan@ips" returns i and takes p and s; "reset@i" takes none. A bare "@" at the
    // end is refused, as there must be at least the result letter.
    const char* at = std::strrchr(name, '@');
    const std::string signature = at ? std::string(at + 1) : std::string();
    const auto valid = [](char c) { return c == 'i' || c == 's' || c == 'p'; };
    if (signature.empty() || !std::all_of(signature.begin(), signature.end(), valid))
        return Fail(ZKPROP_E_PARAMETER_LIST, std::string("Method '") + name +
                                                 "': the name must end in '@' and a signature of i, s and p");
    auto core = std::make_shared<MethodCore>();
    core->fn = fn;
    core->result = signature[0];
    core->params = signature.substr(1);
    // The reserve is required, not just quicker: the context values point into these strings, and
    // a growing vector would move them and leave the earlier pointers dangling.
    core->contextTexts.reserve(static_cast<size_t>(contextCount));
    for (int32_t i = 0; i < contextCount; ++i) {
        // Texts are copied, so the caller may free its own. Other values are taken as they are,
        // which means that whatever a pointer value points to must outlive the method.
        zkPropValue v = context[i];
        if (v.kind == ZKPROP_KIND_TEXT) {
            core->contextTexts.emplace_back(v.v.s ? v.v.s : "");
            v.v.s = core->contextTexts.back().c_str();
        }
        core->context.push_back(v);
    }
    std::lock_guard<StoreMutex> lock(mutex_);
    List* list = nullptr;
    if (int32_t rc = FindList(listHandle, list))
        return rc;
    uint16_t position = 0;
    if (int32_t rc = ChoosePosition(list, *inOut, position))
        return rc;
    auto* m = new Method;
    m->name = MakeText(name);
    m->flags = flags;
    m->core = std::move(core);
    Place(list, position, m);
    *inOut = HandleOf(m);
    return 0;
}

// Finding nothing is not an error: the result is 0 and found holds kInvalid. Only bad arguments or
// a bad list give an error code.
int32_t Store::SearchComponent(uint32_t* found, uint32_t listHandle, const char* name, int32_t mode,
                               int32_t depth) {
    if (!found || !name)
        return Fail(ZKPROP_E_INVALID_INPUT, "SearchComponent: null argument");
    if (mode != 0 && mode != 6 && mode != 12)
        return Failf(ZKPROP_E_INVALID_INPUT, "SearchComponent: mode %d (0 any, 6 properties, 12 lists)",
                     mode);
    *found = kInvalid;
    std::lock_guard<StoreMutex> lock(mutex_);
    List* list = nullptr;
    if (int32_t rc = FindList(listHandle, list))
        return rc;
    const std::string wanted(name);
    const auto matches = [mode](const Node* n) {
        return mode == 0 || (mode == 6 && n->IsProperty()) || (mode == 12 && n->IsList());
    };
    // A list's own components first, then its sublists in position order.
    std::function<bool(List*, int32_t)> search = [&](List* l, int32_t level) -> bool {
        // The index gives the positions of the name in ascending order, so the lowest component
        // that fits the mode wins. If the name belongs to a method and mode is 6, the search goes
        // on.
        auto it = l->names.find(wanted);
        if (it != l->names.end())
            for (uint16_t pos : it->second)
                if (matches(l->slots[pos])) {
                    *found = HandleOf(l->slots[pos]);
                    return true;
                }
        // The start list is level 1. A depth of 1 looks in that list alone, 2 includes its direct
        // sublists, and a negative depth has no limit. The sublists counter spares the walk over
        // slots when there is nothing to descend into.
        if ((depth >= 0 && level >= depth) || l->sublists == 0)
            return false;
        for (Node* child : l->slots)
            if (child && child->IsList() && search(static_cast<List*>(child), level + 1))
                return true;
        return false;
    };
    if (depth != 0)
        search(list, 1);
    return 0;
}

int32_t Store::SetChangedMethod(uint32_t component, uint32_t method) {
    std::lock_guard<StoreMutex> lock(mutex_);
    Node* n = nullptr;
    if (int32_t rc = FindNode(component, n))
        return rc;
    // kInvalid is accepted and clears the method. Any other handle must name a method now, but
    // only the handle is kept, not a pointer, so the method can be removed without leaving a
    // dangling pointer here.
    if (method != kInvalid) {
        Node* m = Resolve(method);
        if (!m)
            return Failf(ZKPROP_E_INVALID_COMPONENT, "Component ID 0x%08x is invalid: no method there",
                         method);
        if (!m->IsMethod())
            return Fail(ZKPROP_E_NOT_A_METHOD,
                        "Component '" + NameOf(m) +
                            "' is not a method. Unable to perform function call operation.");
    }
    n->changedMethod = method;
    return 0;
}

int32_t Store::RegisterCallback(int32_t kind, zkPropCallbackFn fn, const zkPropValue* context, int32_t count,
                                uint32_t* registration) {
    if (!registration)
        return Fail(ZKPROP_E_INVALID_INPUT, "RegisterCallback: null registration argument");
    if (kind < ZKPROP_CALLBACK_READ || kind > ZKPROP_CALLBACK_REFRESH)
        return Failf(ZKPROP_E_INVALID_INPUT, "RegisterCallback: kind %d (1 read, 2 validate, 3 refresh)",
                     kind);
    if (!fn)
        return Fail(ZKPROP_E_METHOD_POINTER, "RegisterCallback: null function");
    if (count < 0 || (count > 0 && !context))
        return Fail(ZKPROP_E_INVALID_INPUT, "RegisterCallback: invalid context");
    auto reg = std::make_shared<Registration>();
    reg->kind = kind;
    reg->fn = fn;
    // As in CreateMethod, the strings must not move once the context values point to them, so room
    // for all is reserved first.
    reg->contextTexts.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        zkPropValue v = context[i];
        if (v.kind == ZKPROP_KIND_TEXT) {
            reg->contextTexts.emplace_back(v.v.s ? v.v.s : "");
            v.v.s = reg->contextTexts.back().c_str();
        }
        reg->context.push_back(v);
    }
    std::lock_guard<StoreMutex> lock(mutex_);
    uint32_t id = nextRegistration_++;
    if (id == kInvalid || id == 0)
        id = nextRegistration_++;
    registrations_[id] = std::move(reg);
    *registration = id;
    return 0;
}

int32_t Store::UnregisterCallback(uint32_t registration) {
    std::lock_guard<StoreMutex> lock(mutex_);
    if (registrations_.erase(registration) == 0)
        return Failf(ZKPROP_E_NOT_FOUND, "Callback registration %u not found", registration);
    // Attachments to it are skipped from now on and dropped lazily.
    return 0;
}

// Attaching twice has no further effect, and detaching what is not attached succeeds. The
// registration must still exist in both cases, so a component cannot be detached from one that has
// been unregistered.
int32_t Store::AttachCallback(uint32_t component, uint32_t registration, bool attach) {
    std::lock_guard<StoreMutex> lock(mutex_);
    Node* n = nullptr;
    if (int32_t rc = FindNode(component, n))
        return rc;
    if (!registrations_.count(registration))
        return Failf(ZKPROP_E_NOT_FOUND, "Callback registration %u not found", registration);
    auto it = std::find(n->callbacks.begin(), n->callbacks.end(), registration);
    if (attach) {
        if (it == n->callbacks.end())
            n->callbacks.push_back(registration);
    } else if (it != n->callbacks.end()) {
        n->callbacks.erase(it);
    }
    return 0;
}

// The link goes one way, from selector to selected, and is kept as a handle. Linking the same pair
// again changes nothing.
int32_t Store::LinkSelected(uint32_t selector, uint32_t selected) {
    std::lock_guard<StoreMutex> lock(mutex_);
    Node* a = nullptr;
    Node* b = nullptr;
    if (int32_t rc = FindNode(selector, a))
        return rc;
    if (int32_t rc = FindNode(selected, b))
        return rc;
    if (std::find(a->selected.begin(), a->selected.end(), selected) == a->selected.end())
        a->selected.push_back(selected);
    return 0;
}

int32_t Store::SetAttribute(uint32_t h, int32_t attribute, const zkPropValue* values, int32_t count) {
    if (count < 0 || (count > 0 && !values))
        return Fail(ZKPROP_E_INVALID_INPUT, "SetComponentAttribute: invalid values");
    // A unique_lock, because ending a hold passes the lock on to RunChanged.
    std::unique_lock<StoreMutex> lock(mutex_);
    Node* n = nullptr;
    if (int32_t rc = FindNode(h, n))
        return rc;
    // Needs no value, so it is handled before the count is checked. It marks both the value and
    // the descriptive information as stale.
    if (attribute == ZKPROP_ATTR_OUT_OF_DATE) {
        n->valueStale = true;
        n->infoStale = true;
        return 0;
    }
    if (count < 1)
        return Failf(ZKPROP_E_WRONG_PARAM_COUNT, "Attribute %d of '%s' needs a value", attribute,
                     NameOf(n).c_str());
    const zkPropValue& v = values[0];
    int64_t number = 0;
    // Tested once for all cases. When it is false, number is still 0, so each case that needs an
    // integer has to check isNumber before using it.
    const bool isNumber = IntegerOf(v, number);
    const auto needNumber = [&]() {
        return Failf(ZKPROP_E_INVALID_VALUE_TYPE, "Attribute %d of '%s' needs an integer value", attribute,
                     NameOf(n).c_str());
    };
    const auto setText = [&](Text& field) -> int32_t {
        if (v.kind != ZKPROP_KIND_TEXT)
            return Failf(ZKPROP_E_INVALID_VALUE_TYPE, "Attribute %d of '%s' needs a text value", attribute,
                         NameOf(n).c_str());
        // A caller may still have the old text from an earlier query, so it is retired and not
        // simply overwritten.
        Retire(std::move(field));
        field = MakeText(v.v.s ? v.v.s : "");
        return 0;
    };
    switch (attribute) {
    case ZKPROP_ATTR_VALUE_COUNT: {
        if (!n->IsProperty())
            return Fail(ZKPROP_E_NOT_A_PROPERTY,
                        "Component '" + NameOf(n) +
                            "' is not a property. Unable to perform property operation.");
        if (!isNumber)
            return needNumber();
        return SetValueCount(static_cast<Property*>(n), number);
    }
    case ZKPROP_ATTR_FLAGS: {
        if (count < 2)
            return Failf(ZKPROP_E_WRONG_PARAM_COUNT, "Attribute 20 of '%s' needs an on/off value and a mask",
                         NameOf(n).c_str());
        if (!isNumber)
            return needNumber();
        const uint32_t mask = static_cast<uint32_t>(values[1].v.i32);
        // The first value says on or off and the second which bits; the others stay. With flags 5,
        // turning mask 4 off gives 1, and turning mask 2 on gives 7.
        n->flags = number ? (n->flags | mask) : (n->flags & ~mask);
        return 0;
    }
    case ZKPROP_ATTR_DOC:
        return setText(n->attr.doc);
    case ZKPROP_ATTR_TEXT25:
        return setText(n->attr.text25);
    case ZKPROP_ATTR_TEXT31:
        return setText(n->attr.text31);
    case ZKPROP_ATTR_DISPLAY_NAME:
        return setText(n->attr.displayName);
    case ZKPROP_ATTR_HOLD: {
        if (!isNumber)
            return needNumber();
        // Worked out before hold is overwritten. Only the step from held to not held runs the
        // changed methods; clearing a hold that was not set does nothing.
        const bool release = n->hold && number == 0;
        n->hold = number != 0;
        if (!release)
            return 0;
        std::vector<ChangedCall> calls;
        CollectChanged(n, calls);
        return RunChanged(lock, calls);
    }
    case ZKPROP_ATTR_INT40:
    case ZKPROP_ATTR_INT41:
    case ZKPROP_ATTR_INT49:
    case ZKPROP_ATTR_INT51:
    case ZKPROP_ATTR_VISIBILITY:
    case ZKPROP_ATTR_REPRESENTATION: {
        if (!isNumber)
            return needNumber();
        const int32_t value = static_cast<int32_t>(number);
        switch (attribute) {
        case ZKPROP_ATTR_INT40:
            n->attr.int40 = value;
            break;
        case ZKPROP_ATTR_INT41:
            n->attr.int41 = value;
            break;
        case ZKPROP_ATTR_INT49:
            n->attr.int49 = value;
            break;
        case ZKPROP_ATTR_INT51:
            n->attr.int51 = value;
            break;
        case ZKPROP_ATTR_VISIBILITY:
            n->attr.visibility = value;
            break;
        default:
            n->attr.representation = value;
            break;
        }
        return 0;
    }
    case ZKPROP_ATTR_POINTER:
        if (v.kind != ZKPROP_KIND_POINTER)
            return Failf(ZKPROP_E_INVALID_VALUE_TYPE, "Attribute 42 of '%s' needs a pointer value",
                         NameOf(n).c_str());
        n->attr.pointer = v.v.p;
        return 0;
    default: {
        // An attribute number without a meaning of its own is stored under that number, with the
        // kind it came with. GetComponentInfo returns it for a query of the same number.
        OtherAttribute& o = n->attr.other[attribute];
        Retire(std::move(o.text));
        o.kind = v.kind;
        o.value = v.v;
        if (v.kind == ZKPROP_KIND_TEXT) {
            // The text is copied and the slot turned to the copy, since the caller's string need
            // not outlive the call.
            o.text = MakeText(v.v.s ? v.v.s : "");
            o.value.s = o.text->c_str();
        }
        return 0;
    }
    }
}

int32_t Store::GetComponentInfo(uint32_t h, int32_t query, const zkPropValue* in, int32_t inCount,
                                zkPropValue* outputs, int32_t outCount) {
    if (!outputs || outCount < 1)
        return Fail(ZKPROP_E_INVALID_INPUT, "GetComponentInfo: no output value");
    if (inCount < 0 || (inCount > 0 && !in))
        return Fail(ZKPROP_E_INVALID_INPUT, "GetComponentInfo: invalid inputs");
    std::unique_lock<StoreMutex> lock(mutex_);
    // The refresh comes before any node is looked up, so no pointer from before it is in use if a
    // callback changes the tree.
    if (IsInfoQuery(query))
        if (int32_t rc = RefreshBeforeUse(lock, h, false, true))
            return rc;
    zkPropValue& out = outputs[0];
    const auto inputText = [&]() -> const char* {
        return (inCount > 0 && in[0].kind == ZKPROP_KIND_TEXT && in[0].v.s) ? in[0].v.s : nullptr;
    };
    // Looks at the list half of the handle only, so the queries on positions also work when the
    // position is empty: 0x00020009 gives list 2 even if nothing is at 9.
    const auto listOfHighBits = [&]() -> List* {
        const uint32_t id = h >> 16;
        return (h != kInvalid && id < lists_.size()) ? lists_[id].get() : nullptr;
    };

    // Queries that work on positions rather than on an existing component.
    switch (query) {
    // Turns the handle of a place into the handle of the list: a list with id 7 at 0x00020003
    // gives 0x00070000. If no list is found there, a low half of 0 still names the list in the
    // high half.
    case ZKPROP_QUERY_LIST_ID: {
        Node* n = Resolve(h);
        if (n && n->IsList()) {
            out = IntValue(ZKPROP_KIND_HANDLE, static_cast<List*>(n)->ListId());
            return 0;
        }
        List* l = listOfHighBits();
        if (l && (h & 0xFFFF) == 0) {
            out = IntValue(ZKPROP_KIND_HANDLE, l->ListId());
            return 0;
        }
        if (!n)
            return FindNode(h, n);
        return Fail(ZKPROP_E_NOT_A_LIST,
                    "Component '" + NameOf(n) + "' is not a list. Unable to perform list operation.");
    }
    case ZKPROP_QUERY_EXISTS:
        if (h == kInvalid)
            return Fail(ZKPROP_E_INVALID_COMPONENT, "Invalid component handle 0xFFFFFFFF");
        // An empty position is a normal answer here, 0, and not an error.
        out = IntValue(ZKPROP_KIND_INT32, Resolve(h) ? 1 : 0);
        return 0;
    case ZKPROP_QUERY_INDEX_OF_NAME: {
        List* l = listOfHighBits();
        if (!l)
            return Failf(ZKPROP_E_INVALID_LIST, "Invalid list ID 0x%08x", h);
        const char* name = inputText();
        if (!name)
            return Fail(ZKPROP_E_INVALID_INPUT, "Query 8 needs the name as a text input");
        auto it = l->names.find(name);
        if (it == l->names.end())
            return Fail(ZKPROP_E_NOT_FOUND,
                        std::string("Component '") + name + "' not found in list '" + NameOf(l) + "'");
        // Answers with the position alone, not a full handle. Of several components with the name
        // it is the lowest.
        out = IntValue(ZKPROP_KIND_INT32, it->second.front());
        return 0;
    }
    case ZKPROP_QUERY_NEXT_SIBLING:
    case ZKPROP_QUERY_LAST_SIBLING: {
        if (h == kInvalid)
            return Fail(ZKPROP_E_INVALID_COMPONENT, "Invalid component handle 0xFFFFFFFF");
        List* l = listOfHighBits();
        if (!l)
            return Failf(ZKPROP_E_INVALID_LIST, "Invalid list ID 0x%08x", h);
        uint32_t result = kInvalid;
        if (query == ZKPROP_QUERY_NEXT_SIBLING) {
            // The component at h itself need not exist, so a walk can go on after removing it.
            // With positions 1 and 4 filled in list 2, 0x00020001 gives 0x00020004, and that gives
            // kInvalid. The root's handle 0 has no siblings.
            if (h != 0)
                for (size_t pos = (h & 0xFFFF) + 1; pos < l->slots.size(); ++pos)
                    if (l->slots[pos]) {
                        result = l->ListId() | uint32_t(pos);
                        break;
                    }
        } else if (h != 0) {
            const uint16_t next = l->NextFree();
            if (next > 0)
                result = l->ListId() | uint32_t(next - 1);
        }
        out = IntValue(ZKPROP_KIND_HANDLE, result);
        return 0;
    }
    case ZKPROP_QUERY_STORE_CHECK:
        out = IntValue(ZKPROP_KIND_HANDLE, ZKPROP_ROOT_HANDLE);
        return 0;
    default:
        break;
    }

    // From here on the handle must name an existing component, and the remaining queries can rely
    // on n.
    Node* n = nullptr;
    if (int32_t rc = FindNode(h, n))
        return rc;
    auto* prop = n->IsProperty() ? static_cast<Property*>(n) : nullptr;
    auto* list = n->IsList() ? static_cast<List*>(n) : nullptr;
    const auto needProperty = [&]() {
        return Fail(ZKPROP_E_NOT_A_PROPERTY,
                    "Component '" + NameOf(n) + "' is not a property. Unable to perform property operation.");
    };
    const auto needList = [&]() {
        return Fail(ZKPROP_E_NOT_A_LIST,
                    "Component '" + NameOf(n) + "' is not a list. Unable to perform list operation.");
    };
    switch (query) {
    case ZKPROP_QUERY_OWNER_LIST:
        out = IntValue(ZKPROP_KIND_HANDLE, n->owner ? HandleOf(n->owner) : kInvalid);
        // A list without an owner answers kInvalid. The root has no owner either but answers with
        // its own handle 0.
        if (n == lists_[0].get())
            out.v.i64 = 0;
        return 0;
    case ZKPROP_QUERY_VALUE_COUNT:
        if (!prop)
            return needProperty();
        out = IntValue(ZKPROP_KIND_INT64, prop->Count());
        return 0;
    case ZKPROP_QUERY_TRANSLATION_COUNT:
        if (!prop)
            return needProperty();
        out = IntValue(ZKPROP_KIND_INT32, static_cast<int64_t>(prop->Data().table.size()));
        return 0;
    case ZKPROP_QUERY_NAME:
        return PutText(*n->name, in, inCount, out);
    case ZKPROP_QUERY_COMPONENT_COUNT:
    case ZKPROP_QUERY_ENTRY_COUNT:
        if (!list)
            return needList();
        // Both queries count the filled positions. Gaps are left out, so this number is no upper
        // limit for positions.
        out = IntValue(ZKPROP_KIND_INT32, list->used);
        return 0;
    case ZKPROP_QUERY_CHANGE_COUNTER:
        out = IntValue(ZKPROP_KIND_INT32, ChangeCounter(n));
        return 0;
    case ZKPROP_QUERY_HOLDS_DEFAULT: {
        if (!prop)
            return needProperty();
        PropData& d = prop->Data();
        // Entry 3 of the limits is the default, the one with value index -4. All values must equal
        // it; a text default that was not set counts as the empty text, and a property with no
        // values answers 1.
        bool same = true;
        if (prop->kind == ZKPROP_KIND_TEXT) {
            const std::string def = d.limits.text[3] ? *d.limits.text[3] : std::string();
            for (const Text& t : d.texts)
                same = same && *t == def;
        } else {
            for (const zkPropSlot& s : d.nums)
                same = same && SlotEquals(prop->kind, s, d.limits.num[3]);
        }
        out = IntValue(ZKPROP_KIND_INT32, same ? 1 : 0);
        return 0;
    }
    case ZKPROP_QUERY_FLAGS:
        out = IntValue(ZKPROP_KIND_INT32, static_cast<int32_t>(n->flags));
        return 0;
    case ZKPROP_QUERY_TYPE:
        out = IntValue(ZKPROP_KIND_INT32, n->type);
        return 0;
    case ZKPROP_QUERY_HAS_NAMED: {
        // Asked of a property or method, this looks in the list that owns it, that is, among its
        // siblings.
        List* l = list ? list : n->owner;
        const char* name = inputText();
        if (!name)
            return Fail(ZKPROP_E_INVALID_INPUT, "Query 22 needs the name as a text input");
        out = IntValue(ZKPROP_KIND_INT32, (l && l->names.count(name)) ? 1 : 0);
        return 0;
    }
    case ZKPROP_QUERY_VALUE_SOURCE:
        if (!prop)
            return needProperty();
        out = IntValue(ZKPROP_KIND_HANDLE, HandleOf(prop->Holder()));
        return 0;
    case ZKPROP_QUERY_DOC:
        return PutText(TextOf(n->attr.doc), in, inCount, out);
    case ZKPROP_QUERY_TEXT25:
        return PutText(TextOf(n->attr.text25), in, inCount, out);
    case ZKPROP_QUERY_TEXT31:
        return PutText(TextOf(n->attr.text31), in, inCount, out);
    case ZKPROP_QUERY_DISPLAY_NAME:
        return PutText(TextOf(n->attr.displayName), in, inCount, out);
    case ZKPROP_QUERY_TYPE_TEXT:
        return PutText(TypeText(n), in, inCount, out);
    case ZKPROP_QUERY_HOLD:
        out = IntValue(ZKPROP_KIND_INT32, n->hold ? 1 : 0);
        return 0;
    case ZKPROP_QUERY_FIRST_CHILD: {
        if (!list)
            return needList();
        out = IntValue(ZKPROP_KIND_HANDLE, FirstChildOf(list));
        return 0;
    }
    case ZKPROP_QUERY_VALUE_SIZE: {
        if (!prop)
            return needProperty();
        // Without an input the size of value 0 is meant, which is out of bounds when the property
        // has no values.
        int64_t index = 0;
        if (inCount > 0 && !IntegerOf(in[0], index))
            return Fail(ZKPROP_E_INVALID_INPUT, "Query 36 needs a value index as an integer input");
        PropData& d = prop->Data();
        if (index < -4 || index >= prop->Count())
            return Failf(ZKPROP_E_INDEX_OUT_OF_BOUNDS, "Value index %lld out of bounds for property '%s'",
                         static_cast<long long>(index), NameOf(n).c_str());
        int64_t size = 8;
        if (prop->kind == ZKPROP_KIND_TEXT) {
            // Negative indices name the limits, -1 to -4 becoming entries 0 to 3. The size of a
            // text leaves out the terminating zero, so a buffer needs one byte more than this
            // answer.
            const Text& t = index >= 0 ? d.texts[size_t(index)] : d.limits.text[-index - 1];
            size = t ? static_cast<int64_t>(t->size()) : 0;
        } else if (prop->kind == ZKPROP_KIND_INT32) {
            size = 4;
        }
        out = IntValue(ZKPROP_KIND_INT64, size);
        return 0;
    }
    case ZKPROP_QUERY_POINTER:
        out.kind = ZKPROP_KIND_POINTER;
        out.v.p = n->attr.pointer;
        return 0;
    case ZKPROP_ATTR_INT40:
        out = IntValue(ZKPROP_KIND_INT32, n->attr.int40);
        return 0;
    case ZKPROP_ATTR_INT41:
        out = IntValue(ZKPROP_KIND_INT32, n->attr.int41);
        return 0;
    case ZKPROP_QUERY_INT49:
        out = IntValue(ZKPROP_KIND_INT32, n->attr.int49);
        return 0;
    case ZKPROP_QUERY_INT51:
        out = IntValue(ZKPROP_KIND_INT32, n->attr.int51);
        return 0;
    case ZKPROP_QUERY_VISIBILITY:
        out = IntValue(ZKPROP_KIND_VISIBILITY, n->attr.visibility);
        return 0;
    case ZKPROP_QUERY_REPRESENTATION:
        out = IntValue(ZKPROP_KIND_REPRESENTATION, n->attr.representation);
        return 0;
    default: {
        // Finds what SetAttribute stored under a number it does not know. A number that was never
        // set on this component is reported as unsupported.
        auto it = n->attr.other.find(query);
        if (it == n->attr.other.end())
            return Failf(ZKPROP_E_UNSUPPORTED_PARAMETER, "Unsupported parameter: query %d", query);
        if (it->second.kind == ZKPROP_KIND_TEXT)
            return PutText(*it->second.text, in, inCount, out);
        out.kind = it->second.kind;
        out.v = it->second.value;
        return 0;
    }
    }
}

} // namespace zkprop
