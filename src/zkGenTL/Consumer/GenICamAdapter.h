// The GenICam adapter: one GenApi node map mirrored as a tree in the
// property store, kept in step both ways.
//
// Categories become lists, value nodes properties and commands methods
// ("Name@i"). A property write reaches its node at once through the
// property's changed method (OnPropertyChanged); a node change only marks
// its property out of date (attribute 50), and the store calls the adapter
// back (kind 1 read, kind 3 refresh) when the property is next used. Echoes
// are cut by the write guard (nodes being written by the adapter) and the
// reentrancy map (properties being refreshed from their node).
//
// Two concrete adapters: GenICamAdapterRemoteDevice (the camera's features
// through the remote-device port) and GenICamAdapterTLI (a GenTL producer
// module, built by CreateFeaturesFromXML).
//
// Lifetime: the owner removes the published lists and the changed method
// before it deletes the adapter; the destructor unregisters the store
// callbacks and stops the polling thread.
//
// Thread safety: tree building runs on the caller's thread; the store
// entries run on the thread that uses a property; node callbacks run on the
// thread that changed or polled a node. The critical section guards the
// callback bookkeeping and is never held across a node or store call that
// may call back.
#pragma once

#include "foundation/CCriticalSection.h"
#include "foundation/CThread.h"
#include "foundation/SyncObjects.h"
#include "genapi/GenApi.h"
#include "propstore/zkPropHandling.h"
#include "zkGenTL/Consumer/GenICamNodeHelpers.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zk {

class LogMsgWriter;
struct GenICamWalkPath;

class GenICamAdapter {
public:
    using NameSet = std::set<std::string>;
    using StandardCategoryMap = std::map<std::string, std::pair<uint16_t, uint16_t>>;

    // The callback of one node and the component that mirrors it.
    struct NodeCallbackEntry {
        GenApi::CallbackHandleType callback = 0;
        uint32_t component = ZKPROP_INVALID_HANDLE;
    };
    // A method entry that serves a command instead of the standard one.
    struct CommandHandler {
        zkPropMethodFn function = nullptr;
        void* user = nullptr;
        int32_t contextCount = 1; // the handler's flag: how many context values it takes
    };

    virtual ~GenICamAdapter();
    GenICamAdapter(const GenICamAdapter&) = delete;
    GenICamAdapter& operator=(const GenICamAdapter&) = delete;

    // ---- the name sets of the concrete class --------------------------------
    virtual const NameSet& GetIgnoredFeatureNames() const = 0;
    virtual const NameSet& GetHiddenFeatureNames() const = 0;
    virtual const NameSet& GetMarkedFeatureNames() const = 0;
    virtual const StandardCategoryMap& GetStandardCategoryMap() const = 0;
    virtual void ResetAccessCount(uint32_t component);
    virtual void CountAccess(uint32_t component);
    virtual void OnFloatValueWritten(GenApi::INode* node, double value);

    // ---- structure and lifetime ------------------------------------------------
    // Returns the previous node-updates-off flag and stores !enable in it.
    bool EnableNodeUpdates(bool enable);
    // Starts or stops the polling thread; returns whether it runs afterwards.
    bool EnablePollingThread(bool run);
    void SetPollingInterval(uint32_t milliseconds);
    uint32_t GetPollingInterval() const { return pollingInterval_.load(); }
    bool IsPollingThreadRunning() const { return pollingThread_.isRunning(); }
    // Invalidates every node under the store's library-wide lock.
    void InvalidateNodes();
    // The node of that name, or of the old category name aliased to it.
    GenApi::INode* FindNode(const std::string& name) const;

    GenApi::CNodeMapRef& GetNodeMap() { return nodeMap_; }
    LogMsgWriter* GetLogWriter() const { return writer_; }
    uint64_t GetCreatedElementCount() const { return createdElements_.load(); }
    const NameSet& GetCompanionNames() const { return companionNames_; }
    const std::string& GetChunkCategoryName() const { return chunkCategoryName_; }
    void SetMethodPolling(uint32_t intervalMs, uint32_t count);
    uint32_t GetMethodPollingInterval() const { return methodPollingInterval_.load(); }
    uint32_t GetMethodPollingCount() const { return methodPollingCount_.load(); }
    // Categories copied whole, NI features published as well.
    void SetIncludeAll(bool on) { includeAll_ = on; }
    // With reporting off, failed node accesses give 0 to the store.
    void SetErrorReporting(bool on) { reportErrors_ = on; }
    bool GetErrorReporting() const { return reportErrors_.load(); }

    // ---- element creation --------------------------------------------------------
    // Creates the component of one node in `list` (a property, or a method for
    // a command); `*outHandle` gets it or ~0.
    void CreateElement(uint32_t list, GenApi::INode* node, uint32_t changedMethod, uint16_t componentId,
                       const std::string& nameOverride, bool storeNodePointer, uint32_t* outHandle,
                       bool registerCallbacks);
    uint32_t GetPropertyFlagsFromNode(GenApi::INode* node) const;

    // ---- feature trees -------------------------------------------------------------
    uint32_t CreateFeatureTree(uint32_t parent, uint32_t changedMethod, bool unrolled, const NameSet& skip);
    uint32_t CreateListFromCategoryTree(uint32_t parent, const std::string& category, uint32_t changedMethod,
                                        const std::string& listName, uint16_t componentId,
                                        const NameSet& skip);
    uint32_t CreateListFromCategoryUnrolled(uint32_t parent, const std::string& category,
                                            const std::string& listName, uint16_t componentId,
                                            const NameSet& skip);
    void CreateFeaturesUnrolled(uint32_t list, const GenApi::value_vector& features,
                                const GenApi::value_vector& allFeatures, const NameSet& skip);
    uint32_t CreateListFromCategory(uint32_t parent, const std::string& category, uint32_t changedMethod,
                                    const std::string& listName, uint16_t componentId, const NameSet& skip);
    uint32_t CreateListFromStandardCategory(uint32_t parent, int standardCategory, uint32_t changedMethod,
                                            const std::string& listName, uint16_t componentId,
                                            const NameSet& skip);
    GenApi::ICategory* CreateListFromCategoryPrecondition(const std::string& category,
                                                          GenApi::value_vector& features);
    uint32_t CreateCategoryList(uint32_t parent, const std::string& category, const std::string& listName,
                                uint16_t componentId, GenApi::ICategory* node);
    void CollectFeatureNames(NameSet& out, GenApi::ICategory* category, const NameSet& exclusion) const;

    // ---- selectors ---------------------------------------------------------------------
    void ProcessSelectorData(uint32_t list);
    void UpdateUnrolledFeatureTree(uint32_t component);

    // ---- commands ------------------------------------------------------------------------
    int32_t ExecuteCommand(uint32_t method);
    void RegisterCommandHandler(const std::string& featureName, zkPropMethodFn function, void* user,
                                int32_t flag);

    // ---- both directions -------------------------------------------------------------------
    int32_t OnPropertyChanged(uint32_t component);
    int32_t OnPropertyRead(uint32_t component);
    int32_t OnRefreshComponentCache(uint32_t component);
    void RefreshProperty(uint32_t component, GenApi::IValue* value, bool updateValue);
    void UpdatePropertyValue(uint32_t component, GenApi::IValue* value, bool ignoreCache);
    void UpdatePropertyLimits(uint32_t component, GenApi::IValue* value);
    void UpdateTranslationTable(uint32_t component, GenApi::IValue* value);
    void SyncPropertyFlag(uint32_t component, uint32_t current, uint32_t wanted, uint32_t bit);
    void SetComponentInfoFromNode(uint32_t component, GenApi::INode* node);
    void RegisterNodeCallback(GenApi::INode* node, uint32_t component);
    // Ties a property made elsewhere to a value node, one way: a change of
    // the node marks the property out of date, and its next use takes the
    // node's value, entries, limits and access. The property's own writes
    // do not reach the node. A node that already has a property is logged
    // and left to that one.
    void BindPropertyToNode(uint32_t component, GenApi::INode* node);
    void UpdateProperty(GenApi::INode* node);

    // ---- store entries (C boundary: nothing is thrown) ------------------------------------
    // The changed method "…PropertyChangedStub@ii": params[1] is the property.
    static int32_t PropertyChangedEntry(const zkPropCallContext* call, zkPropValue* params, int32_t count,
                                        zkPropValue* result);
    // The standard method of every command ("Name@i").
    static int32_t CommandMethodEntry(const zkPropCallContext* call, zkPropValue* params, int32_t count,
                                      zkPropValue* result);

protected:
    GenICamAdapter(const std::string& description, bool zipped, LogMsgWriter* writer);

    // Stops the polling thread; the concrete destructors call it first.
    void StopPollingThread();

    GenApi::CNodeMapRef nodeMap_{"Device"};
    std::map<std::string, std::string> categoryAliases_; // old name -> standard name
    std::string chunkCategoryName_ = "ChunkDataControl";

private:
    friend class NodeWriteScope;
    friend class ComponentReentrancyGuard;
    friend class CallbackDetachScope;
    friend class PropertyStoreLockScope;

    static unsigned int PollingThreadEntry(void* adapter);
    unsigned int PollingThreadFunction();
    static int32_t ReadCallbackEntry(uint32_t component, const zkPropValue* context, int32_t count,
                                     const zkPropValue* values, int32_t valueCount);
    static int32_t RefreshCallbackEntry(uint32_t component, const zkPropValue* context, int32_t count,
                                        const zkPropValue* values, int32_t valueCount);

    bool IsIgnored(const std::string& name) const;
    bool IsReentered(uint32_t component);
    void CreateElementComponent(uint32_t list, GenApi::INode* node, GenApi::IValue* value,
                                const std::string& name, uint32_t flags, uint16_t componentId,
                                std::string& info, uint32_t& handle);
    void AttachElementCallbacks(uint32_t component, GenApi::INode* node, GenApi::IValue* value,
                                uint32_t changedMethod, bool storeNodePointer, bool registerCallbacks);
    int32_t WriteNode(uint32_t component, GenApi::IValue* value, bool& attempted);
    void WriteFloatNode(uint32_t component, GenApi::IFloat* node, bool force, bool& attempted);
    void WriteRegisterNode(uint32_t component, GenApi::IRegister* node, bool force, bool& attempted);
    void MarkOutOfDate(uint32_t component) noexcept;
    int32_t ReportFailure(const char* function, int line, const std::string& text, int32_t lastError,
                          int32_t status);
    uint32_t CategoryTree(uint32_t parent, const std::string& category, uint32_t changedMethod,
                          const std::string& listName, uint16_t componentId, const NameSet& skip,
                          GenICamWalkPath& path);
    uint32_t CategoryUnrolled(uint32_t parent, const std::string& category, const std::string& listName,
                              uint16_t componentId, const NameSet& skip, GenICamWalkPath& path);
    void FeaturesUnrolled(uint32_t list, const GenApi::value_vector& features,
                          const GenApi::value_vector& allFeatures, const NameSet& skip,
                          GenICamWalkPath& path);
    void UnrollSelector(uint32_t list, GenApi::IValue* selector, const GenApi::value_vector& selected,
                        const GenApi::value_vector& allFeatures, const NameSet& skip, GenICamWalkPath& path);
    bool IsPublishedInValueLists(uint32_t list, GenApi::IValue* feature);
    void CollectNames(NameSet& out, GenApi::ICategory* category, const NameSet& exclusion,
                      GenICamWalkPath& path) const;
    void UpdateUnrolled(uint32_t component, int depth);

    // Polling.
    CThread pollingThread_;
    CEvent pollingEvent_{false, false};
    std::atomic<uint32_t> pollingInterval_{200};

    // Callback bookkeeping, under section_.
    CCriticalSection section_;
    std::map<GenApi::INode*, NodeCallbackEntry> nodeCallbacks_;
    std::map<GenApi::INode*, NodeCallbackEntry> writeGuards_;
    std::map<uint32_t, uint32_t> reentrancy_;
    std::map<std::string, CommandHandler> commandHandlers_;

    std::atomic<uint32_t> methodPollingInterval_{100};
    std::atomic<uint32_t> methodPollingCount_{5};

    GenApi::value_vector rootFeatures_;
    NameSet topLevelNames_;
    LogMsgWriter* writer_;
    std::atomic<int32_t> creationDepth_{0};
    std::atomic<uint64_t> nodeUpdatesOff_{0};
    NameSet createdNames_; // under the store's library-wide lock
    uint32_t readCallback_ = ZKPROP_INVALID_HANDLE;
    uint32_t refreshCallback_ = ZKPROP_INVALID_HANDLE;
    NameSet companionNames_;
    std::atomic<bool> includeAll_{false};
    std::atomic<bool> reportErrors_{true};
    std::atomic<uint64_t> createdElements_{0};
};

// The adapter of a GenTL producer module: hides, ignores and marks nothing.
class GenICamAdapterTLI : public GenICamAdapter {
public:
    GenICamAdapterTLI(const std::string& description, bool zipped, LogMsgWriter* writer);
    ~GenICamAdapterTLI() override;

    const NameSet& GetIgnoredFeatureNames() const override;
    const NameSet& GetHiddenFeatureNames() const override;
    const NameSet& GetMarkedFeatureNames() const override;
    const StandardCategoryMap& GetStandardCategoryMap() const override;
};

} // namespace zk
