// The common read: one number of a property without callbacks (holding its
// own values or showing those of the property it was derived from, which has
// none either), in the property's own kind. It answers under the mutex without
// the general path's conversions and refresh step, and gives every other case
// (and every error) to ReadValues, so both paths read the same.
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

} // namespace zkprop
