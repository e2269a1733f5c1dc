// Scope objects of the GenICam adapter: each sets a mark for the length of a
// scope and takes it back on every exit, exceptions included.
#pragma once

#include "zkGenTL/Consumer/GenICamAdapter.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace zk {

// Marks a component as being refreshed from its node, so that the changed
// method ignores the property writes the refresh makes. Nests.
class ComponentReentrancyGuard {
public:
    ComponentReentrancyGuard(GenICamAdapter& adapter, uint32_t component);
    ~ComponentReentrancyGuard();
    ComponentReentrancyGuard(const ComponentReentrancyGuard&) = delete;
    ComponentReentrancyGuard& operator=(const ComponentReentrancyGuard&) = delete;

private:
    GenICamAdapter& adapter_;
    uint32_t component_;
};

// Attribute 51 of the component is 1 while a refresh runs. Throws when it
// cannot be set; resetting it never throws.
class Attribute51Scope {
public:
    explicit Attribute51Scope(uint32_t component);
    ~Attribute51Scope();
    Attribute51Scope(const Attribute51Scope&) = delete;
    Attribute51Scope& operator=(const Attribute51Scope&) = delete;

private:
    uint32_t component_;
};

// While the adapter writes a node, the node's own change callback leaves its
// property alone (the change came from that property).
class NodeWriteScope {
public:
    NodeWriteScope(GenApi::INode* node, GenICamAdapter& adapter);
    ~NodeWriteScope();
    NodeWriteScope(const NodeWriteScope&) = delete;
    NodeWriteScope& operator=(const NodeWriteScope&) = delete;

private:
    GenApi::INode* node_;
    GenICamAdapter& adapter_;
    bool guarded_ = false;
};

// Detaches the adapter's read callback from a component while its value is
// carried into the node, so reading the property does not fetch the node's
// old value over the new one. Throws when detaching fails.
class CallbackDetachScope {
public:
    CallbackDetachScope(uint32_t component, uint32_t registration);
    ~CallbackDetachScope();
    CallbackDetachScope(const CallbackDetachScope&) = delete;
    CallbackDetachScope& operator=(const CallbackDetachScope&) = delete;

private:
    uint32_t component_;
    uint32_t registration_;
};

// Holds the store's library-wide lock (for others) and counts one level of
// tree creation. Throws when the lock cannot be taken.
class PropertyStoreLockScope {
public:
    explicit PropertyStoreLockScope(std::atomic<int32_t>& depth);
    ~PropertyStoreLockScope();
    PropertyStoreLockScope(const PropertyStoreLockScope&) = delete;
    PropertyStoreLockScope& operator=(const PropertyStoreLockScope&) = delete;

private:
    std::atomic<int32_t>& depth_;
};

// One level of tree creation without the lock.
class CreationDepthScope {
public:
    explicit CreationDepthScope(std::atomic<int32_t>& depth)
        : depth_(depth) {
        ++depth_;
    }
    ~CreationDepthScope() { --depth_; }
    CreationDepthScope(const CreationDepthScope&) = delete;
    CreationDepthScope& operator=(const CreationDepthScope&) = delete;

private:
    std::atomic<int32_t>& depth_;
};

// The node value whose pointer a component holds in attribute 42; null when
// it holds none. Other store failures throw.
GenApi::IValue* ReadValuePointer(uint32_t component);

// The categories and selectors a walk over a device's graph is inside of.
// Description files come from devices: a walk refuses a node that is already
// on its path (a cycle) and paths deeper than kMaxDepth.
struct GenICamWalkPath {
    static constexpr size_t kMaxDepth = 64;
    std::vector<GenApi::INode*> nodes;
};

// One step of a walk; ok() is false when the step is refused.
class GenICamWalkStep {
public:
    GenICamWalkStep(GenICamWalkPath& path, GenApi::INode* node);
    ~GenICamWalkStep() {
        if (ok_)
            path_.nodes.pop_back();
    }
    GenICamWalkStep(const GenICamWalkStep&) = delete;
    GenICamWalkStep& operator=(const GenICamWalkStep&) = delete;
    bool ok() const { return ok_; }

private:
    GenICamWalkPath& path_;
    bool ok_ = false;
};

} // namespace zk
