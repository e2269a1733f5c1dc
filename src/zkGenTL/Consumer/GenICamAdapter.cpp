// Structure and lifetime of the GenICam adapter: the node map, the store
// callbacks, the polling thread, node invalidation and look-ups.
#include "zkGenTL/Consumer/GenICamAdapter.h"

#include "foundation/ComponentException.h"
#include "foundation/LogMsgWriter.h"
#include "foundation/MethodGuards.h"
#include "foundation/PropertyAccess.h"
#include "zkGenTL/Consumer/GenICamAdapterScopes.h"

namespace zk {

using namespace GenApi;

namespace {

// 262144 bytes (256 KiB), handed to the thread start in EnablePollingThread.
constexpr size_t kPollingThreadStackSize = 0x40000;
// Category graphs come from devices; the engine refuses cycles, and this
// bounds the walk whatever a file holds.
constexpr int kMaxCategoryDepth = 64;

// Turns a non-zero store status into an exception for component h. The scope constructors rely on
// it; the scope destructors drop their status instead, because throwing there would end the
// program.
void CheckStore(uint32_t h, int32_t status) {
    if (status != 0)
        ThrowComponentException(h, status);
}

// Records a feature's name when the map also has a node of that name plus "All": with "Gain" and
// "GainAll" both present, "Gain" goes into out. Sub-categories are features of their parent, so
// their names are tested in the same way before they are entered.
void CollectCompanions(CNodeMapRef& map, ICategory* category, std::set<std::string>& out,
                       std::set<INode*>& seen, int depth) {
    // A category reachable by two paths is walked once, and a cycle ends at its first repeat. The
    // root has depth 0, so categories at depth 64 are still read and those at 65 are not.
    if (!category || depth > kMaxCategoryDepth || !seen.insert(category->GetNode()).second)
        return;
    value_vector features;
    category->GetFeatures(features);
    for (IValue* feature : features) {
        INode* node = feature->GetNode();
        if (map._GetNode(node->GetName() + "All"))
            out.insert(node->GetName());
        if (CCategoryPtr sub = feature; sub.IsValid())
            CollectCompanions(map, sub, out, seen, depth + 1);
    }
}

} // namespace

// ---- scope objects -------------------------------------------------------------

IValue* ReadValuePointer(uint32_t component) {
    zkPropValue out{};
    const int32_t status =
        zkPropLib::GetComponentInfo(component, ZKPROP_QUERY_POINTER, nullptr, 0, &out, 1, 1);
    if (status == ZKPROP_E_UNSUPPORTED_PARAMETER)
        return nullptr; // attribute 42 was never set
    CheckStore(component, status);
    // The store holds a bare void pointer, so this cast is right only if an IValue* was stored; a
    // pointer to another base of the same node could have a different address.
    return static_cast<IValue*>(out.v.p);
}

// Marks a component as being worked on, for IsReentered to see. It keeps a count because guards
// can nest: two guards on one component give 2, and the mark stays until the second of them ends.
ComponentReentrancyGuard::ComponentReentrancyGuard(GenICamAdapter& adapter, uint32_t component)
    : adapter_(adapter)
    , component_(component) {
    CCriticalSectionLock lock(adapter_.section_);
    ++adapter_.reentrancy_[component_];
}

ComponentReentrancyGuard::~ComponentReentrancyGuard() {
    CCriticalSectionLock lock(adapter_.section_);
    const auto it = adapter_.reentrancy_.find(component_);
    // IsReentered tests only whether the key exists, so a count that reaches 0 must be erased. A
    // count found at 0 is erased without being decremented.
    if (it != adapter_.reentrancy_.end() && (it->second == 0 || --it->second == 0))
        adapter_.reentrancy_.erase(it);
}

Attribute51Scope::Attribute51Scope(uint32_t component)
    : component_(component) {
    zkPropValue on{};
    on.kind = ZKPROP_KIND_INT32;
    on.v.i32 = 1;
    CheckStore(component_, zkPropLib::SetComponentAttribute(component_, ZKPROP_ATTR_INT51, &on, 1, 1));
}

Attribute51Scope::~Attribute51Scope() {
    zkPropValue off{};
    off.kind = ZKPROP_KIND_INT32;
    // The value was zero-initialised, so 0 is written, whatever the attribute held before the
    // scope began.
    zkPropLib::SetComponentAttribute(component_, ZKPROP_ATTR_INT51, &off, 1, 1);
}

NodeWriteScope::NodeWriteScope(INode* node, GenICamAdapter& adapter)
    : node_(node)
    , adapter_(adapter) {
    CCriticalSectionLock lock(adapter_.section_);
    const auto entry = adapter_.nodeCallbacks_.find(node_);
    // The first scope on a node adds the entry and sets guarded_. A nested scope on the same node
    // finds the entry, stays unguarded and so leaves its removal to the outer one. A node without
    // a registered callback gets no guard.
    if (entry != adapter_.nodeCallbacks_.end() && !adapter_.writeGuards_.count(node_)) {
        adapter_.writeGuards_.emplace(node_, entry->second);
        guarded_ = true;
    }
}

NodeWriteScope::~NodeWriteScope() {
    if (!guarded_)
        return;
    CCriticalSectionLock lock(adapter_.section_);
    adapter_.writeGuards_.erase(node_);
}

CallbackDetachScope::CallbackDetachScope(uint32_t component, uint32_t registration)
    : component_(component)
    , registration_(registration) {
    // kInvalidHandle means there is no registration, and both ends of the scope then do nothing.
    // If the detach fails, the constructor throws and the destructor never runs, so no attach
    // follows a detach that failed.
    if (registration_ != kInvalidHandle)
        CheckStore(component_, zkPropLib::DetachCallback(component_, registration_, 1));
}

CallbackDetachScope::~CallbackDetachScope() {
    if (registration_ != kInvalidHandle)
        zkPropLib::AttachCallback(component_, registration_, 1);
}

PropertyStoreLockScope::PropertyStoreLockScope(std::atomic<int32_t>& depth)
    : depth_(depth) {
    // The count goes up only once the lock is held. A failed Lock throws first, and as the
    // destructor then does not run, neither the count nor the lock is released without having been
    // taken.
    CheckStore(kInvalidHandle, zkPropLib::Lock(1));
    ++depth_;
}

PropertyStoreLockScope::~PropertyStoreLockScope() {
    // Reverse order of the constructor: the count drops while the store is still locked.
    --depth_;
    zkPropLib::Unlock();
}

// ---- construction and destruction ----------------------------------------------

GenICamAdapter::GenICamAdapter(const std::string& description, bool zipped, LogMsgWriter* writer)
    : writer_(writer ? writer : &GlobalLogWriter()) {
    CNodeMapFactory factory(zipped ? ContentType_ZippedXml : ContentType_Xml, description.data(),
                            description.size(), CacheUsage_Ignore);
    nodeMap_._Initialize(factory.CreateNodeMap("Device"));

    CCategoryPtr root = nodeMap_._GetNode("Root");
    if (!root.IsValid()) {
        writer_->writeError("%s: Cannot locate root category in the description data.\n",
                            "zk::GenICamAdapter::GenICamAdapter");
        throw PROPERTY_EXCEPTION("Cannot locate the root category in the description data");
    }
    std::set<INode*> seen;
    CollectCompanions(nodeMap_, root, companionNames_, seen, 0);
    root->GetFeatures(rootFeatures_);
    if (rootFeatures_.empty()) {
        writer_->writeError("%s: The device descriptions root category has no sub-features.\n",
                            "zk::GenICamAdapter::GenICamAdapter");
        throw PROPERTY_EXCEPTION("The device descriptions root category has no sub-features");
    }
    for (IValue* feature : rootFeatures_)
        topLevelNames_.insert(feature->GetNode()->GetName());

    // Registration comes after both throws above. A constructor that throws gets no destructor
    // call, so callbacks registered earlier would stay in the store with a dangling this.
    zkPropValue context{};
    context.kind = ZKPROP_KIND_POINTER;
    context.v.p = this;
    // A failed registration does not fail construction. The handle becomes kInvalidHandle, which
    // tells the destructor that there is nothing to unregister.
    if (zkPropLib::RegisterCallback(ZKPROP_CALLBACK_READ, &ReadCallbackEntry, &context, 1, &readCallback_,
                                    1) != 0)
        readCallback_ = kInvalidHandle;
    if (zkPropLib::RegisterCallback(ZKPROP_CALLBACK_REFRESH, &RefreshCallbackEntry, &context, 1,
                                    &refreshCallback_, 1) != 0)
        refreshCallback_ = kInvalidHandle;
}

GenICamAdapter::~GenICamAdapter() {
    // The thread goes first, so no poll is still using the node map while the callbacks are taken
    // down.
    StopPollingThread();
    // No store callback may reach this object once it is gone.
    if (readCallback_ != kInvalidHandle)
        zkPropLib::UnregisterCallback(readCallback_, 1);
    if (refreshCallback_ != kInvalidHandle)
        zkPropLib::UnregisterCallback(refreshCallback_, 1);
    // Node callbacks go with the node map; none may fire into a half-destroyed
    // adapter, so they are deregistered first.
    std::map<INode*, NodeCallbackEntry> callbacks;
    {
        CCriticalSectionLock lock(section_);
        // The entries are moved out under the lock and deregistered after it is released, so this
        // function does not hold section_ during those calls.
        callbacks.swap(nodeCallbacks_);
    }
    for (auto& [node, entry] : callbacks)
        DeregisterNodeCallback(node, entry.callback);
}

void GenICamAdapter::StopPollingThread() {
    if (!pollingThread_.isRunning())
        return;
    // The flag must be cleared before the event is set. The other way round, the thread could
    // wake, still see itself running and go back to waiting for a whole interval, while the
    // unlimited stop below waits for it.
    pollingThread_.clearRunningFlag();
    pollingEvent_.set();
    pollingThread_.stop(kInfinite);
}

// ---- virtual slots with nothing to do in the base ---------------------------------

void GenICamAdapter::ResetAccessCount(uint32_t) {}
void GenICamAdapter::CountAccess(uint32_t) {}
void GenICamAdapter::OnFloatValueWritten(INode*, double) {}

// ---- switches ----------------------------------------------------------------------

bool GenICamAdapter::EnableNodeUpdates(bool enable) {
    // Returns the state before the call, not the new one: true if updates had been off. The member
    // is inverted, 1 meaning off.
    return nodeUpdatesOff_.exchange(enable ? 0 : 1) != 0;
}

void GenICamAdapter::SetMethodPolling(uint32_t intervalMs, uint32_t count) {
    methodPollingInterval_ = intervalMs;
    methodPollingCount_ = count;
}

bool GenICamAdapter::EnablePollingThread(bool run) {
    if (pollingThread_.isRunning() == run)
        return run;
    if (run)
        pollingThread_.start(&PollingThreadEntry, kPollingThreadStackSize, this);
    else
        StopPollingThread();
    // Asks the thread again instead of returning run, so a start that did not succeed is reported
    // as false.
    return pollingThread_.isRunning();
}

void GenICamAdapter::SetPollingInterval(uint32_t milliseconds) {
    // Only a real change wakes the thread. Going from 10000 to 500 ms, a sleeping thread would
    // otherwise finish its old wait before using the new interval.
    if (pollingInterval_.exchange(milliseconds) != milliseconds)
        pollingEvent_.set();
}

unsigned int GenICamAdapter::PollingThreadEntry(void* adapter) {
    return static_cast<GenICamAdapter*>(adapter)->PollingThreadFunction();
}

unsigned int GenICamAdapter::PollingThreadFunction() {
    while (pollingThread_.isRunning()) {
        const uint32_t interval = pollingInterval_.load();
        // A poll follows only when the wait returns kWaitFailed. A wake-up after 700 of 1000 ms
        // skips the poll and begins a full new wait; the 700 ms are not carried over.
        if (pollingEvent_.waitFor(interval) != kWaitFailed)
            continue; // woken: read the interval and the running flag again
        try {
            // GenApi takes the elapsed time in milliseconds. The local copy makes it match the
            // wait just made, even if SetPollingInterval has changed the member since. A failed
            // poll is logged and the loop goes on.
            nodeMap_._Poll(interval);
        } catch (const Ezk& e) {
            writer_->writeError("%s: Failed to update poll-able properties(%s(%d)).\n",
                                "zk::GenICamAdapter::PollingThreadFunction", e.getMessage().c_str(),
                                e.getErrorCode());
        } catch (const GenICam::GenericException& e) {
            writer_->writeError("%s(%d): %s\n", "zk::GenICamAdapter::PollingThreadFunction", __LINE__,
                                FormatGenApiExceptionText(e).c_str());
            writer_->writeError("%s: Failed to update poll-able properties.\n",
                                "zk::GenICamAdapter::PollingThreadFunction");
        } catch (...) {
            // The thread entry is a C boundary: nothing may leave it.
            writer_->writeError("%s: Failed to update poll-able properties.\n",
                                "zk::GenICamAdapter::PollingThreadFunction");
        }
    }
    return 0;
}

void GenICamAdapter::InvalidateNodes() {
    CheckStore(kInvalidHandle, zkPropLib::Lock(1));
    // Releases the store even if the invalidation throws. It is declared after the checked Lock,
    // so a failed Lock is not followed by an Unlock.
    struct Unlock {
        ~Unlock() { zkPropLib::Unlock(); }
    } unlock;
    nodeMap_._InvalidateNodes();
}

INode* GenICamAdapter::FindNode(const std::string& name) const {
    if (INode* node = nodeMap_._GetNode(name))
        return node;
    // The aliases map old names to standard ones and are searched backwards here. With "OldName"
    // mapped to "NewName" and only "OldName" in the node map, a look-up of "NewName" returns the
    // node of "OldName". An alias whose old name has no node is passed over, and null means
    // nothing matched.
    for (const auto& [oldName, standardName] : categoryAliases_)
        if (standardName == name)
            if (INode* node = nodeMap_._GetNode(oldName))
                return node;
    return nullptr;
}

bool GenICamAdapter::IsIgnored(const std::string& name) const {
    return GetIgnoredFeatureNames().count(name) != 0;
}

bool GenICamAdapter::IsReentered(uint32_t component) {
    CCriticalSectionLock lock(section_);
    return reentrancy_.count(component) != 0;
}

void GenICamAdapter::RegisterCommandHandler(const std::string& featureName, zkPropMethodFn function,
                                            void* user, int32_t flag) {
    CCriticalSectionLock lock(section_);
    // Assignment, so a second registration for the same feature name replaces the first.
    commandHandlers_[featureName] = CommandHandler{function, user, flag};
}

// ---- store entries -----------------------------------------------------------------

int32_t GenICamAdapter::PropertyChangedEntry(const zkPropCallContext* call, zkPropValue* params,
                                             int32_t count, zkPropValue* result) {
    return ObjectHandlerCallEx(&GenICamAdapter::OnPropertyChanged, call, params, count, result);
}

// A plain function, as the store needs one; the adapter pointer registered in the constructor as
// context leads back to the object.
int32_t GenICamAdapter::ReadCallbackEntry(uint32_t component, const zkPropValue* context, int32_t count,
                                          const zkPropValue*, int32_t) {
    return ObjectHandlerCall(&GenICamAdapter::OnPropertyRead, component, context, count);
}

int32_t GenICamAdapter::RefreshCallbackEntry(uint32_t component, const zkPropValue* context, int32_t count,
                                             const zkPropValue*, int32_t) {
    return ObjectHandlerCall(&GenICamAdapter::OnRefreshComponentCache, component, context, count);
}

// ---- the producer-module adapter -------------------------------------------------

namespace {
const GenICamAdapter::NameSet& EmptyNames() {
    // The getters return references, so the set must outlive the call; a function-local static
    // does, and its initialisation is thread-safe.
    static const GenICamAdapter::NameSet names;
    return names;
}
} // namespace

GenICamAdapterTLI::GenICamAdapterTLI(const std::string& description, bool zipped, LogMsgWriter* writer)
    : GenICamAdapter(description, zipped, writer) {}

GenICamAdapterTLI::~GenICamAdapterTLI() {
    // The base destructor stops the thread too, but by then virtual calls no longer reach this
    // class's overrides. Stopping here ends polling while the object is still complete, and the
    // base then finds no running thread.
    StopPollingThread();
}

const GenICamAdapter::NameSet& GenICamAdapterTLI::GetIgnoredFeatureNames() const {
    // With an empty set, IsIgnored is false for every name on this adapter.
    return EmptyNames();
}
const GenICamAdapter::NameSet& GenICamAdapterTLI::GetHiddenFeatureNames() const {
    return EmptyNames();
}
const GenICamAdapter::NameSet& GenICamAdapterTLI::GetMarkedFeatureNames() const {
    return EmptyNames();
}
const GenICamAdapter::StandardCategoryMap& GenICamAdapterTLI::GetStandardCategoryMap() const {
    static const StandardCategoryMap map;
    return map;
}

} // namespace zk
