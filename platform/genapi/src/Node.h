// The common part of every node: identity, documentation, access mode,
// caches, dependencies and callbacks.
//
// Thread safety: the public interface functions take the node map's lock. The
// engine functions (ReadInt, Access, ...) expect the caller to hold it; nodes
// call one another only through them.
//
// Errors: every engine function adds the node's name to a GenICam exception
// that passes out of it, so a description reads "Node 'Width' -> 'WidthReg':
// ...". Exceptions of other types (a port's own) pass through untouched.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "genapi/GCException.h"
#include "genapi/INode.h"
#include "genapi/ISelector.h"
#include "genapi/IValue.h"
#include "genapi/NodeCallback.h"
#include "genapi/Synch.h"

namespace GenApi_3_1::detail {

class CNodeMapImpl;
class CBuilder;
struct XmlElement;

// A registered callback. Firing it counts as in flight from the moment the
// node map schedules it until it returns, so that deregistering can wait for
// a call running on another thread: once DeregisterCallback returns, the
// callback neither runs nor will run (unless it deregistered itself).
class CCallbackSlot {
public:
    explicit CCallbackSlot(CNodeCallback* callback)
        : m_Callback(callback) {}
    ~CCallbackSlot() { m_Callback->Destroy(); }
    CCallbackSlot(const CCallbackSlot&) = delete;
    CCallbackSlot& operator=(const CCallbackSlot&) = delete;

    CNodeCallback* Callback() const { return m_Callback; }
    ECallbackType Type() const { return m_Callback->GetCallbackType(); }
    // Scheduling and running a call; Schedule under the node map's lock.
    void Schedule();
    // Runs the call unless the callback was deregistered since; ends the schedule.
    void Run(ECallbackType type);
    // Marks the callback gone (under the lock), then waits for scheduled and
    // running calls of other threads (outside the lock).
    void Deactivate() { m_Active = false; }
    void WaitIdle();

private:
    CNodeCallback* m_Callback;
    std::atomic<bool> m_Active{true};
    std::mutex m_Mutex;
    std::condition_variable m_Idle;
    int m_InFlight = 0;
};

enum class NodeKind : uint32_t {
    Node,
    Category,
    Integer,
    IntReg,
    MaskedIntReg,
    StructEntry,
    Boolean,
    Command,
    Enumeration,
    EnumEntry,
    Float,
    FloatReg,
    String,
    StringReg,
    Register,
    Converter,
    IntConverter,
    SwissKnife,
    IntSwissKnife,
    Port,
    ConfRom,
    TextDesc,
    IntKey,
    AdvFeatureLock,
    SmartFeature
};

constexpr uint32_t KindBit(NodeKind kind) {
    return 1u << static_cast<uint32_t>(kind);
}

// Node kinds a pointer may name, as the schema groups them.
constexpr uint32_t kIntegerKinds =
    KindBit(NodeKind::Integer) | KindBit(NodeKind::IntReg) | KindBit(NodeKind::MaskedIntReg) |
    KindBit(NodeKind::StructEntry) | KindBit(NodeKind::IntSwissKnife) | KindBit(NodeKind::IntConverter) |
    KindBit(NodeKind::IntKey) | KindBit(NodeKind::AdvFeatureLock) | KindBit(NodeKind::SmartFeature);
constexpr uint32_t kFloatKinds = KindBit(NodeKind::Float) | KindBit(NodeKind::FloatReg) |
                                 KindBit(NodeKind::Converter) | KindBit(NodeKind::SwissKnife);
constexpr uint32_t kPolyIntegerKinds =
    kIntegerKinds | kFloatKinds | KindBit(NodeKind::Enumeration) | KindBit(NodeKind::Boolean);
constexpr uint32_t kStringKinds =
    KindBit(NodeKind::String) | KindBit(NodeKind::StringReg) | KindBit(NodeKind::TextDesc);
constexpr uint32_t kAnyKind = 0xFFFFFFFFu;

// What a reference between two nodes means for the one that holds it.
enum class EdgeKind : uint8_t {
    Value,       // reads the target's value (pValue, pAddress, pVariable, ...)
    Range,       // reads the target for a limit (pMin, pMax, pInc)
    Access,      // reads the target for its access mode (pIsImplemented, ...)
    Invalidator, // is invalidated when the target changes
    Selected,    // selects the target (pSelected)
    Feature,     // lists the target (pFeature of a category)
    Entry,       // an enumeration's entry
    Port,        // reaches the device through the target
    Other        // documentation links (pAlias, pError, ...)
};

// The property of a node being computed, for the evaluation guard.
enum class Facet : uint8_t { Value = 1, Min = 2, Max = 4, Inc = 8, Access = 16 };

class CNodeImpl : public virtual INode, public virtual ISelector {
public:
    CNodeImpl(CNodeMapImpl& map, NodeKind kind);
    ~CNodeImpl() override;
    CNodeImpl(const CNodeImpl&) = delete;
    CNodeImpl& operator=(const CNodeImpl&) = delete;

    // INode
    gcstring GetName(bool FullQualified = false) const override;
    ENameSpace GetNameSpace() const override { return m_NameSpace; }
    EVisibility GetVisibility() const override;
    void InvalidateNode() override;
    bool IsCachable() const override { return m_CachingMode != NoCache; }
    ECachingMode GetCachingMode() const override { return m_CachingMode; }
    int64_t GetPollingTime() const override { return m_PollingTime; }
    gcstring GetToolTip() const override { return m_ToolTip; }
    gcstring GetDescription() const override { return m_Description; }
    gcstring GetDisplayName() const override { return m_DisplayName.empty() ? m_Name : m_DisplayName; }
    gcstring GetDeviceName() const override;
    void GetChildren(NodeList_t& Children) const override;
    void GetParents(NodeList_t& Parents) const override;
    CallbackHandleType RegisterCallback(CNodeCallback* pCallback) override;
    bool DeregisterCallback(CallbackHandleType hCallback) override;
    INodeMap* GetNodeMap() const override;
    gcstring GetEventID() const override { return m_EventID; }
    bool IsStreamable() const override { return m_Streamable; }
    gcstring GetDocuURL() const override { return m_DocuURL; }
    bool IsDeprecated() const override { return m_Deprecated; }
    EInterfaceType GetPrincipalInterfaceType() const override;
    bool IsFeature() const override { return m_IsFeature; }
    INode* GetAlias() const override { return m_pAlias; }
    INode* GetCastAlias() const override { return m_pCastAlias; }
    void ImposeAccessMode(EAccessMode ImposedAccessMode) override;
    void ImposeVisibility(EVisibility ImposedVisibility) override;

    // IBase
    EAccessMode GetAccessMode() const override;

    // ISelector
    bool IsSelector() const override { return !m_Selected.empty(); }
    void GetSelectedFeatures(FeatureList_t& Features) const override;
    void GetSelectingFeatures(FeatureList_t& Features) const override;

    // ---- Engine interface; the caller holds the node map's lock. ----

    NodeKind Kind() const { return m_Kind; }
    const std::string& Name() const { return m_Name; }
    uint32_t Line() const { return m_Line; }
    CNodeMapImpl& Map() const { return m_Map; }

    // Values in the node's integer, float and text views. Integer-like nodes
    // give floats by conversion; float nodes give integers rounded to nearest.
    int64_t ReadInt(bool ignoreCache);
    void WriteInt(int64_t value);
    double ReadFloat(bool ignoreCache);
    void WriteFloat(double value);
    std::string ReadString(bool ignoreCache);
    void WriteString(const std::string& value);
    int64_t MinInt();
    int64_t MaxInt();
    int64_t IncInt();
    double MinFloat();
    double MaxFloat();
    bool HasFloatInc();
    double IncFloat();
    // Whether the node's own value is a float (decides how a parent writes it).
    virtual bool IsFloatNative() const { return false; }

    // The access mode, from the cache while it is valid.
    EAccessMode Access();
    // Drops the value and access caches (the register bytes too with dropBytes).
    void InvalidateCaches(bool dropBytes);
    bool IsValueCacheValidInternal() const { return m_ValueValid; }

    // Raises the exception with this node's name in its path.
    template <class E>
    [[noreturn]] void Raise(E exception) const {
        exception.AddNodeContext(m_Name);
        throw exception;
    }
    void CheckReadable();
    void CheckWritable();

    // ---- Loading ----
    // Reads the element's attributes and children.
    void Load(const XmlElement& element, CBuilder& builder);
    // One child of the node's own element type; false when unknown to the type.
    virtual bool LoadChild(const XmlElement& child, CBuilder& builder);
    // After every reference resolved: compile formulas, check the settings.
    virtual void Finalize(CBuilder& builder);
    // The caching mode a register states; other nodes derive theirs.
    virtual bool HasOwnCachingMode() const { return false; }
    virtual EInterfaceType PrincipalInterface() const { return intfIValue; }

    // ---- State the builder and the node map work with ----
    std::string m_Name;
    ENameSpace m_NameSpace = Custom;
    std::string m_ToolTip;
    std::string m_Description;
    std::string m_DisplayName;
    std::string m_DocuURL;
    std::string m_EventID;
    EVisibility m_Visibility = Beginner;
    EVisibility m_ImposedVisibility = Beginner;
    bool m_Deprecated = false;
    bool m_Streamable = false;
    EAccessMode m_ImposedAccessMode = RW;      // from the description file
    EAccessMode m_ExtraImposedAccessMode = RW; // from ImposeAccessMode
    CNodeImpl* m_pIsImplemented = nullptr;
    CNodeImpl* m_pIsAvailable = nullptr;
    CNodeImpl* m_pIsLocked = nullptr;
    CNodeImpl* m_pBlockPolling = nullptr;
    CNodeImpl* m_pAlias = nullptr;
    CNodeImpl* m_pCastAlias = nullptr;
    std::vector<CNodeImpl*> m_Selected;
    std::vector<CNodeImpl*> m_Selecting;
    std::vector<std::pair<EdgeKind, CNodeImpl*>> m_Links; // every reference this node holds
    std::vector<CNodeImpl*> m_Children;                   // distinct targets of m_Links
    std::vector<CNodeImpl*> m_Parents;                    // distinct nodes referring to this one
    std::vector<CNodeImpl*> m_Dependents;                 // nodes that change when this one does
    int64_t m_PollingTime = -1;
    int64_t m_PollElapsed = 0;
    bool m_IsFeature = false;
    uint32_t m_Line = 0;
    ECachingMode m_CachingMode = WriteThrough;
    bool m_AccessCacheable = true;

    // Engine bookkeeping, under the lock.
    uint64_t m_Epoch = 0;
    bool m_CallbackPending = false;
    uint8_t m_EvalMask = 0;
    std::vector<std::shared_ptr<CCallbackSlot>> m_Callbacks;

protected:
    virtual int64_t DoReadInt(bool ignoreCache);
    virtual void DoWriteInt(int64_t value);
    virtual double DoReadFloat(bool ignoreCache);
    virtual void DoWriteFloat(double value);
    virtual std::string DoReadString(bool ignoreCache);
    virtual void DoWriteString(const std::string& value);
    virtual int64_t DoMinInt();
    virtual int64_t DoMaxInt();
    virtual int64_t DoIncInt();
    virtual double DoMinFloat();
    virtual double DoMaxFloat();
    virtual bool DoHasFloatInc() { return false; }
    virtual double DoIncFloat();
    // The access mode the node's kind gives, before pIsImplemented, pIsAvailable,
    // pIsLocked and the imposed modes.
    virtual EAccessMode NaturalAccess() { return RO; }
    // Drops what the node keeps beyond the generic value cache.
    virtual void DropOwnCaches(bool /*dropBytes*/) {}

    // Marks the node changed after a write: dependents are invalidated and
    // callbacks queued. dropOwnBytes drops the register bytes of the node too.
    void Changed(bool dropOwnBytes);
    [[noreturn]] void NoView(const char* view) const;

    CNodeMapImpl& m_Map;
    const NodeKind m_Kind;

    // Generic value cache of the node's own view.
    bool m_ValueValid = false;
    int64_t m_CachedInt = 0;
    double m_CachedFloat = 0;
    std::string m_CachedString;

    bool UseCache(bool ignoreCache) const { return !ignoreCache && m_ValueValid; }
    bool Cacheable() const { return m_CachingMode != NoCache; }

private:
    EAccessMode ComputeAccess();

    bool m_AccessValid = false;
    EAccessMode m_AccessCache = NI;
};

// Nodes with a value (everything but ports).
class CValueNodeImpl : public CNodeImpl, public virtual IValue {
public:
    using CNodeImpl::CNodeImpl;

    INode* GetNode() override { return this; }
    gcstring ToString(bool Verify = false, bool IgnoreCache = false) override;
    void FromString(const gcstring& ValueStr, bool Verify = true) override;
    bool IsValueCacheValid() const override;

protected:
    virtual std::string DoToString(bool verify, bool ignoreCache);
    virtual void DoFromString(const std::string& text, bool verify);
};

// Marks a node's facet as being computed: a second entry is a cycle, and the
// nesting of all computations is bounded, so that no description file can
// make an evaluation recurse without end.
class CEvalGuard {
public:
    CEvalGuard(CNodeImpl& node, Facet facet);
    ~CEvalGuard();
    CEvalGuard(const CEvalGuard&) = delete;
    CEvalGuard& operator=(const CEvalGuard&) = delete;

    static constexpr int kMaxDepth = 96;

private:
    CNodeImpl& m_Node;
    uint8_t m_Bit;
};

const char* InterfaceTypeName(EInterfaceType type);
const char* AccessModeName(EAccessMode mode);

// Runs `body` under the node map's lock of `node`; a GenICam exception that
// leaves it carries the node's name.
// (A template on the node's type, so the node map need not be complete here.)
template <class Node, class Body>
auto LockedNodeCall(const Node& node, Body&& body) -> decltype(body()) {
    GenICam::AutoLock lock(node.Map().MapLock());
    try {
        return body();
    } catch (GenICam::GenericException& e) {
        e.AddNodeContext(node.Name());
        throw;
    }
}

} // namespace GenApi_3_1::detail
