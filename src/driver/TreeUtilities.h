// Walks and copies of property-store trees that the driver object, the
// processing heads and the function objects share.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace zk {

// Called with the handle of each component visited and the two values given
// to TraverseList.
using TraverseCallback = std::function<void(uint32_t* handle, uint8_t flag, uint32_t value)>;

// Calls `callback` for `start` and for every component below it: the start
// first, below it each list after its own contents. Nothing happens for the
// invalid handle or a start that does not exist. A failed store query while
// walking throws its zk::Ezk.
void TraverseList(uint32_t start, const TraverseCallback& callback, uint8_t flag, uint32_t value);

// Sets (on) or clears the flag bits `mask` of `start` and of everything below
// it; the common use of TraverseList (16: invisible).
void ChangeTreeFlags(uint32_t start, uint8_t on, uint32_t mask);

// Copies the source list (with everything below it) under `name`, or under
// the source's own name when `name` is empty, and registers the copy in
// `parent` at `index` (0xFFFF: the next free position). The copy is deleted
// again when it cannot be registered. Returns `out`, the copy's handle in the
// parent. Store errors throw; an invalid parent throws EInvalidListID.
uint32_t CopyListIntoParent(uint32_t parent, uint32_t& out, uint32_t source, const std::string& name,
                            uint16_t index);

// The number of components of a list (the store's entry-count query). The
// three further arguments are passed as 0 by every caller and are not used.
int32_t GetListEntryCount(uint32_t list, int64_t a = 0, int64_t b = 0, int32_t c = 0);

} // namespace zk
