// Callouts: callbacks of kinds 1-3, changed methods and method calls. The
// internal mutex is always released around the call itself.
#include "Store.h"

#include "LastError.h"

#include <algorithm>

namespace zkprop {
namespace {

constexpr int kMaxNotifyDepth = 32;
constexpr int32_t kForeignException = -2124;

// The callbacks running on this thread, so that a callback's own reads do not
// call it again.
struct ActiveCallback {
    uint32_t component;
    const Registration* registration;
};
thread_local std::vector<ActiveCallback> tActive;
thread_local int tNotifyDepth = 0;

bool IsActive(uint32_t component, const Registration* registration) {
    return std::any_of(tActive.begin(), tActive.end(), [&](const ActiveCallback& a) {
        return a.component == component && a.registration == registration;
    });
}

class ActiveScope {
public:
    ActiveScope(uint32_t component, const Registration* registration) {
        tActive.push_back({component, registration});
    }
    ~ActiveScope() { tActive.pop_back(); }
};

// A callout that failed without saying why still leaves a text.
void EnsureErrorText(uint64_t generationBefore, int32_t status, const char* what, uint32_t handle) {
    if (ThreadLastError().generation == generationBefore)
        Failf(status, "The %s of component 0x%08x failed with %d", what, handle, status);
}

bool ArgumentFits(char letter, const zkPropValue& v) {
    switch (letter) {
    case 'i':
        return v.kind == ZKPROP_KIND_INT32 || v.kind == ZKPROP_KIND_HANDLE ||
               (v.kind == ZKPROP_KIND_INT64 && v.v.i64 >= INT32_MIN && v.v.i64 <= INT32_MAX);
    case 's':
        return v.kind == ZKPROP_KIND_TEXT;
    default:
        return v.kind == ZKPROP_KIND_POINTER;
    }
}

int32_t ResultKind(char letter) {
    return letter == 's' ? ZKPROP_KIND_TEXT : letter == 'p' ? ZKPROP_KIND_POINTER : ZKPROP_KIND_INT32;
}

// Calls a method entry: params[0] is the instance record, then the arguments,
// which are copied back so that out records reach the caller.
int32_t Invoke(const MethodCore& core, uint32_t method, uint32_t component, int32_t reason, zkPropValue* args,
               int32_t argCount, zkPropValue& result) {
    zkPropValue local[8];
    std::vector<zkPropValue> heap;
    const size_t total = size_t(argCount) + 1;
    zkPropValue* params = local;
    if (total > 8) {
        heap.resize(total);
        params = heap.data();
    }
    params[0] = core.context.empty() ? zkPropValue{} : core.context[0];
    for (int32_t i = 0; i < argCount; ++i)
        params[i + 1] = args[i];
    const zkPropCallContext call{method, component, core.context.data(),
                                 static_cast<int32_t>(core.context.size()), reason};
    result = zkPropValue{};
    result.kind = ResultKind(core.result);
    int32_t status;
    try {
        status = core.fn(&call, params, static_cast<int32_t>(total), &result);
    } catch (...) {
        status = Failf(kForeignException, "The entry of method 0x%08x let an exception escape", method);
    }
    for (int32_t i = 0; i < argCount; ++i)
        args[i] = params[i + 1];
    return status;
}

} // namespace

void Store::CollectCallbacks(Node* node, int32_t kind, std::vector<CallbackCall>& calls) {
    const uint32_t h = HandleOf(node);
    for (auto it = node->callbacks.begin(); it != node->callbacks.end();) {
        auto reg = registrations_.find(*it);
        if (reg == registrations_.end()) {
            it = node->callbacks.erase(it); // unregistered meanwhile
            continue;
        }
        if (reg->second->kind == kind && !IsActive(h, reg->second.get()))
            calls.push_back({reg->second, h});
        ++it;
    }
}

void Store::CollectStale(Node* node, bool value, bool info, std::vector<CallbackCall>& calls) {
    if (info && node->infoStale) {
        node->infoStale = false;
        CollectCallbacks(node, ZKPROP_CALLBACK_REFRESH, calls);
    }
    if (value && (node->valueStale || (node->flags & ZKPROP_FLAG_NOT_CACHED))) {
        node->valueStale = false;
        CollectCallbacks(node, ZKPROP_CALLBACK_READ, calls);
    }
}

int32_t Store::RefreshBeforeUse(std::unique_lock<StoreMutex>& lock, uint32_t h, bool value, bool info,
                                bool* ranCallbacks) {
    Node* n = Resolve(h);
    if (!n)
        return 0; // the caller reports the handle
    if (n->callbacks.empty() && (!n->IsProperty() || static_cast<Property*>(n)->own)) {
        // Nothing to ask: only clear the marks.
        if (info)
            n->infoStale = false;
        if (value)
            n->valueStale = false;
        return 0;
    }
    std::vector<CallbackCall> calls;
    CollectStale(n, value, info, calls);
    if (n->IsProperty()) {
        Property* holder = static_cast<Property*>(n)->Holder();
        if (holder != n)
            CollectStale(holder, value, info, calls);
    }
    if (calls.empty())
        return 0;
    if (ranCallbacks)
        *ranCallbacks = true;
    return RunCallbacks(lock, calls, nullptr, 0, true);
}

int32_t Store::RunCallbacks(std::unique_lock<StoreMutex>& lock, std::vector<CallbackCall>& calls,
                            const zkPropValue* values, int32_t valueCount, bool remark) {
    lock.unlock();
    int32_t status = 0;
    const CallbackCall* failed = nullptr;
    for (const CallbackCall& call : calls) {
        const Registration& reg = *call.registration;
        const uint64_t before = ThreadLastError().generation;
        ActiveScope active(call.component, &reg);
        int32_t rc;
        try {
            rc = reg.fn(call.component, reg.context.data(), static_cast<int32_t>(reg.context.size()), values,
                        valueCount);
        } catch (...) {
            rc = Failf(kForeignException, "A callback of component 0x%08x let an exception escape",
                       call.component);
        }
        if (rc != 0) {
            EnsureErrorText(before, rc, "callback", call.component);
            status = rc;
            failed = &call;
            break;
        }
    }
    lock.lock();
    if (failed && remark)
        if (Node* n = Resolve(failed->component)) {
            // Ask again next time.
            if (failed->registration->kind == ZKPROP_CALLBACK_READ)
                n->valueStale = true;
            else if (failed->registration->kind == ZKPROP_CALLBACK_REFRESH)
                n->infoStale = true;
        }
    return status;
}

void Store::CollectChanged(Node* changed, std::vector<ChangedCall>& calls) {
    const bool shown = changed->IsProperty() && !static_cast<Property*>(changed)->inheritors.empty();
    if (!shown) {
        CollectChangedOf(changed, calls);
        return;
    }
    // The written property, then the derived properties that show its value,
    // level by level. Few enough to need no allocation as a rule.
    constexpr size_t kLocal = 16;
    Node* local[kLocal];
    std::vector<Node*> heap;
    size_t count = 0;
    const auto push = [&](Node* n) {
        if (heap.empty() && count < kLocal) {
            local[count++] = n;
            return;
        }
        if (heap.empty())
            heap.assign(local, local + count);
        heap.push_back(n);
        count = heap.size();
    };
    const auto at = [&](size_t i) { return heap.empty() ? local[i] : heap[i]; };
    push(changed);
    for (size_t i = 0; i < count; ++i)
        for (Property* inheritor : static_cast<Property*>(at(i))->inheritors)
            if (!inheritor->own)
                push(inheritor);
    for (size_t t = 0; t < count; ++t)
        CollectChangedOf(at(t), calls);
}

void Store::CollectChangedOf(Node* target, std::vector<ChangedCall>& calls) {
    if (target->hold)
        return;
    // The common case: neither the component nor a list above it has a
    // changed method: nothing to collect.
    const Node* bound = target;
    while (bound && bound->changedMethod == kInvalid)
        bound = bound->owner;
    if (!bound)
        return;
    const auto add = [&](uint32_t method, uint32_t boundTo, uint32_t component) {
        if (method == kInvalid)
            return;
        Node* m = Resolve(method);
        if (!m || !m->IsMethod())
            return; // a binding to a method that is gone
        for (const ChangedCall& c : calls)
            if (c.method == method && c.boundTo == boundTo)
                return;
        calls.push_back({static_cast<Method*>(m)->core, method, boundTo, component});
    };
    const uint32_t th = HandleOf(target);
    add(target->changedMethod, th, th);
    for (List* above = target->owner; above; above = above->owner)
        add(above->changedMethod, HandleOf(above), th);
}

void Store::CollectSelected(Property* prop) {
    for (uint32_t h : prop->selected)
        if (Node* n = Resolve(h)) {
            n->valueStale = true;
            n->infoStale = true;
        }
}

int32_t Store::RunChanged(std::unique_lock<StoreMutex>& lock, std::vector<ChangedCall>& calls) {
    if (calls.empty())
        return 0;
    if (tNotifyDepth >= kMaxNotifyDepth)
        return Fail(ZKPROP_E_UNSUPPORTED_OPERATION,
                    "Change notifications nest deeper than 32 levels; the value was written without its "
                    "changed methods");
    lock.unlock();
    ++tNotifyDepth;
    int32_t status = 0;
    for (ChangedCall& call : calls) {
        zkPropValue arg{};
        arg.kind = ZKPROP_KIND_HANDLE;
        arg.v.h = call.boundTo;
        zkPropValue result{};
        const uint64_t before = ThreadLastError().generation;
        const int32_t rc =
            Invoke(*call.core, call.method, call.changed, ZKPROP_CALL_CHANGED, &arg, 1, result);
        if (rc != 0) {
            EnsureErrorText(before, rc, "changed method", call.boundTo);
            if (status == 0)
                status = rc;
        }
    }
    --tNotifyDepth;
    lock.lock();
    return status;
}

int32_t Store::CallMethod(uint32_t method, zkPropValue* params, int32_t count, zkPropSlot* result) {
    if (!result || count < 0 || (count > 0 && !params))
        return Fail(ZKPROP_E_INVALID_INPUT, "CallMethod: invalid parameter block or result");
    std::shared_ptr<const MethodCore> core;
    {
        // The checks run under the lock so that the name is read in place:
        // a call costs no copy of it.
        std::lock_guard<StoreMutex> lock(mutex_);
        Node* n = nullptr;
        if (int32_t rc = FindNode(method, n))
            return rc;
        const std::string& name = *n->name;
        if (!n->IsMethod())
            return Fail(ZKPROP_E_NOT_A_METHOD,
                        "Component '" + name +
                            "' is not a method. Unable to perform function call operation.");
        core = static_cast<Method*>(n)->core;
        const int32_t needed = static_cast<int32_t>(core->params.size());
        if (count < needed)
            return Failf(ZKPROP_E_WRONG_PARAM_COUNT, "Method '%s' takes %d argument(s), got %d", name.c_str(),
                         needed, count);
        for (int32_t i = 0; i < needed; ++i)
            if (!ArgumentFits(core->params[size_t(i)], params[i]))
                return Failf(ZKPROP_E_PARAMETER_LIST,
                             "Method '%s': argument %d has kind %d, the signature wants '%c'", name.c_str(),
                             i + 1, params[i].kind, core->params[size_t(i)]);
    }
    zkPropValue out{};
    if (core->result == 'i') {
        // The entry's status is the result: no error text to supply.
        result->i64 = Invoke(*core, method, kInvalid, ZKPROP_CALL_DIRECT, params, count, out);
        return 0;
    }
    const uint64_t before = ThreadLastError().generation;
    const int32_t rc = Invoke(*core, method, kInvalid, ZKPROP_CALL_DIRECT, params, count, out);
    if (rc != 0) {
        result->i64 = 0;
        EnsureErrorText(before, rc, "method", method);
        return rc;
    }
    *result = out.v;
    return 0;
}

} // namespace zkprop
