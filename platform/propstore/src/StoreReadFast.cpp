// The common reads, answered without the general paths' steps.
//
// One number of a property without callbacks (holding its own values or
// showing those of the property it was derived from, which has none either),
// in the property's own kind. It answers under the mutex without the general
// path's conversions and refresh step, and gives every other case (and every
// error) to ReadValues, so both paths read the same.
//
// The queries asked most often of a component, which refresh nothing, the same
// way: every other query and every error goes to GetComponentInfo.
#include "Store.h"

namespace zkprop {

bool Store::TryReadOwnNumber(uint32_t h, zkPropValueBuffer* values, int32_t index, int32_t access,
                             int32_t& status) {
    if (!values || values->count != 1 || !values->slots || index < 0)
        return false;
    const int32_t kind = values->kind;
    if (kind != ZKPROP_KIND_INT32 && kind != ZKPROP_KIND_INT64 && kind != ZKPROP_KIND_DOUBLE &&
        kind != ZKPROP_KIND_POINTER)
        return false;
    std::lock_guard<StoreMutex> lock(mutex_);
    Node* n = Resolve(h);
    if (!n || !n->IsProperty() || !n->callbacks.empty() || (n->flags & ZKPROP_FLAG_NOT_CACHED))
        return false;
    auto* prop = static_cast<Property*>(n);
    if (prop->kind != kind)
        return false;
    if (access == ZKPROP_ACCESS_APPLICATION && !(prop->flags & ZKPROP_FLAG_READABLE))
        return false;
    // A derived property shows the values of the property it was derived
    // from (its holder); the general path asks the holder's read callbacks
    // too, so a holder with callbacks goes there.
    Property* holder = prop->Holder();
    if (!holder->own)
        return false;
    if (holder != prop && (!holder->callbacks.empty() || (holder->flags & ZKPROP_FLAG_NOT_CACHED)))
        return false;
    const std::vector<zkPropSlot>& nums = holder->own->nums;
    if (static_cast<size_t>(index) >= nums.size())
        return false;
    // What the general path's refresh step does for components without
    // callbacks: the value counts as read, for the property and its holder.
    // Written only when it changes, so that readers on other cores keep
    // their copy of the node.
    if (n->valueStale)
        n->valueStale = false;
    if (holder->valueStale)
        holder->valueStale = false;
    values->slots[0] = nums[static_cast<size_t>(index)];
    status = 0;
    return true;
}

bool Store::TryQuickQuery(uint32_t h, int32_t query, const zkPropValue* in, int32_t inCount,
                          zkPropValue* outputs, int32_t outCount, int32_t& status) {
    // The queries asked most, none of which refreshes anything, answered as
    // GetComponentInfo answers them; every error is left to it.
    if (!outputs || outCount < 1 || inCount < 0 || (inCount > 0 && !in))
        return false;
    if (query != ZKPROP_QUERY_EXISTS && query != ZKPROP_QUERY_TYPE && query != ZKPROP_QUERY_CHANGE_COUNTER &&
        query != ZKPROP_QUERY_FIRST_CHILD)
        return false;
    if (h == kInvalid)
        return false;
    zkPropValue out{};
    {
        std::lock_guard<StoreMutex> lock(mutex_);
        const Node* n = Resolve(h);
        if (query == ZKPROP_QUERY_EXISTS) {
            out.kind = ZKPROP_KIND_INT32;
            out.v.i64 = n ? 1 : 0;
        } else if (!n) {
            return false;
        } else if (query == ZKPROP_QUERY_TYPE) {
            out.kind = ZKPROP_KIND_INT32;
            out.v.i64 = n->type;
        } else if (query == ZKPROP_QUERY_CHANGE_COUNTER) {
            out.kind = ZKPROP_KIND_INT32;
            out.v.i64 = ChangeCounter(const_cast<Node*>(n)); // under the store's mutex
        } else {
            if (!n->IsList())
                return false;
            out.kind = ZKPROP_KIND_HANDLE;
            out.v.i64 = FirstChildOf(static_cast<const List*>(n));
        }
    }
    outputs[0] = out;
    status = 0;
    return true;
}

} // namespace zkprop
