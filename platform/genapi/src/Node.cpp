/*
 * Implements what all nodes share: guarded evaluation, access modes, cache invalidation, callbacks
 * and the loading of common elements. The public engine calls such as ReadInt enter a CEvalGuard,
 * dispatch to the matching virtual Do function and add the node's name to a GenICam exception on
 * its way out. Access follows the same pattern but keeps its result until InvalidateCaches clears
 * it. The guard's bits and the caches are plain members protected by the node map's lock, whereas
 * a callback slot has a mutex of its own so that deregistering can wait without that lock.
 */
#include "Node.h"

#include <algorithm>
#include <cfloat>
#include <limits>

#include "Builder.h"
#include "NodeMap.h"
#include "Text.h"
#include "Xml.h"
#include "genapi/Synch.h"

namespace GenApi_3_1::detail {

using GenICam::AutoLock;
using GenICam::GenericException;

// ---- Callback slots ----

namespace {
// The calls this thread has scheduled or is running; a deregistration on this
// thread must not wait for them.
thread_local std::vector<const CCallbackSlot*> t_Own;
} // namespace

// Each Schedule must be paired with one Run on the same thread: t_Own is per thread, and Run
// removes the entry only from the list of the thread it runs on.
void CCallbackSlot::Schedule() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    ++m_InFlight;
    t_Own.push_back(this);
}

void CCallbackSlot::Run(ECallbackType type) {
    // Only the call itself is skipped for a deactivated slot. The bookkeeping below still runs,
    // also after an exception, or WaitIdle would wait forever.
    if (m_Active) {
        try {
            (*m_Callback)(type);
        } catch (...) {
            // A callback's failure is its own; the node map carries on.
        }
    }
    // Searches from the back to remove the latest entry of this slot, since one thread may hold
    // several. A reverse iterator's base() lies one element further on, hence the std::next: in A,
    // B, A the last A is erased.
    auto it = std::find(t_Own.rbegin(), t_Own.rend(), this);
    if (it != t_Own.rend())
        t_Own.erase(std::next(it).base());
    std::lock_guard<std::mutex> lock(m_Mutex);
    --m_InFlight;
    m_Idle.notify_all();
}

void CCallbackSlot::WaitIdle() {
    // A callback that deregisters itself waits only for the other threads.
    int own = static_cast<int>(std::count(t_Own.begin(), t_Own.end(), this));
    std::unique_lock<std::mutex> lock(m_Mutex);
    // A callback that deregisters itself has own = 1 and m_InFlight = 1, so it returns at once. If
    // another thread is running it too, the count is 2 and the wait lasts until that call ends.
    m_Idle.wait(lock, [&] { return m_InFlight <= own; });
}

// ---- Evaluation guard ----

CEvalGuard::CEvalGuard(CNodeImpl& node, Facet facet)
    : m_Node(node)
    , m_Bit(static_cast<uint8_t>(facet)) {
    // Both checks come before any state changes, because the destructor does not run when a
    // constructor throws. Only the same facet counts as a cycle: a node may be asked for its
    // minimum while its value is being computed.
    if (node.m_EvalMask & m_Bit)
        node.Raise(RUNTIME_EXCEPTION("The node depends on itself (cycle in the description file)"));
    int& depth = node.Map().EvalDepth();
    // The depth belongs to the node map, so it counts nested evaluations across nodes, access
    // modes included.
    if (depth >= kMaxDepth)
        node.Raise(RUNTIME_EXCEPTION("Nodes depend on each other deeper than %d levels", kMaxDepth));
    ++depth;
    node.m_EvalMask |= m_Bit;
}

CEvalGuard::~CEvalGuard() {
    m_Node.m_EvalMask &= static_cast<uint8_t>(~m_Bit);
    --m_Node.Map().EvalDepth();
}

// ---- Names ----

const char* InterfaceTypeName(EInterfaceType type) {
    switch (type) {
    case intfIValue:
        return "IValue";
    case intfIBase:
        return "IBase";
    case intfIInteger:
        return "IInteger";
    case intfIBoolean:
        return "IBoolean";
    case intfICommand:
        return "ICommand";
    case intfIFloat:
        return "IFloat";
    case intfIString:
        return "IString";
    case intfIRegister:
        return "IRegister";
    case intfICategory:
        return "ICategory";
    case intfIEnumeration:
        return "IEnumeration";
    case intfIEnumEntry:
        return "IEnumEntry";
    case intfIPort:
        return "IPort";
    }
    // Reached only by a value that none of the cases names.
    return "?";
}

const char* AccessModeName(EAccessMode mode) {
    switch (mode) {
    case NI:
        return "NI";
    case NA:
        return "NA";
    case WO:
        return "WO";
    case RO:
        return "RO";
    case RW:
        return "RW";
    default:
        return "undefined";
    }
}

// ---- CNodeImpl ----

CNodeImpl::CNodeImpl(CNodeMapImpl& map, NodeKind kind)
    : m_Map(map)
    , m_Kind(kind) {}

CNodeImpl::~CNodeImpl() = default;

gcstring CNodeImpl::GetName(bool FullQualified) const {
    if (!FullQualified)
        return m_Name;
    // For example "Std::Width"; any namespace other than Standard gives "Cust::".
    return (m_NameSpace == Standard ? "Std::" : "Cust::") + m_Name;
}

EVisibility CNodeImpl::GetVisibility() const {
    AutoLock lock(m_Map.MapLock());
    return Combine(m_Visibility, m_ImposedVisibility);
}

void CNodeImpl::InvalidateNode() {
    AutoLock lock(m_Map.MapLock());
    // The true drops this node's register bytes as well, so that a later read cannot be answered
    // from them.
    m_Map.NotifyChanged(*this, true);
}

gcstring CNodeImpl::GetDeviceName() const {
    return m_Map.GetDeviceName();
}

void CNodeImpl::GetChildren(NodeList_t& Children) const {
    // Copies the list, so the caller may change its own without affecting the node.
    Children.assign(m_Children.begin(), m_Children.end());
}

void CNodeImpl::GetParents(NodeList_t& Parents) const {
    Parents.assign(m_Parents.begin(), m_Parents.end());
}

CallbackHandleType CNodeImpl::RegisterCallback(CNodeCallback* pCallback) {
    if (!pCallback)
        return 0;
    // The slot takes over the callback: its destructor calls Destroy when the last shared_ptr to
    // it goes away.
    auto owned = std::make_shared<CCallbackSlot>(pCallback);
    AutoLock lock(m_Map.MapLock());
    m_Callbacks.push_back(std::move(owned));
    // The handle is the callback's address, which DeregisterCallback compares with each slot. A
    // null callback got 0 above and is not stored.
    return reinterpret_cast<CallbackHandleType>(pCallback);
}

bool CNodeImpl::DeregisterCallback(CallbackHandleType hCallback) {
    std::shared_ptr<CCallbackSlot> released;
    {
        AutoLock lock(m_Map.MapLock());
        auto it = std::find_if(m_Callbacks.begin(), m_Callbacks.end(), [&](const auto& slot) {
            return reinterpret_cast<CallbackHandleType>(slot->Callback()) == hCallback;
        });
        if (it == m_Callbacks.end())
            return false;
        // Moving the slot out keeps it alive after the erase, for the wait below. Deactivating it
        // under the lock makes a call that is scheduled but not yet started skip the callback.
        released = std::move(*it);
        m_Callbacks.erase(it);
        released->Deactivate();
    }
    // Outside the lock: a call in flight on another thread may need it.
    released->WaitIdle();
    return true;
}

INodeMap* CNodeImpl::GetNodeMap() const {
    return &m_Map;
}

EInterfaceType CNodeImpl::GetPrincipalInterfaceType() const {
    return PrincipalInterface();
}

void CNodeImpl::ImposeAccessMode(EAccessMode ImposedAccessMode) {
    AutoLock lock(m_Map.MapLock());
    // Replaces the mode imposed by an earlier call and leaves the one from the description file
    // alone. The notification is needed because access modes are cached; false keeps the register
    // bytes, which an access mode does not alter.
    m_ExtraImposedAccessMode = ImposedAccessMode;
    m_Map.NotifyChanged(*this, false);
}

void CNodeImpl::ImposeVisibility(EVisibility ImposedVisibility) {
    AutoLock lock(m_Map.MapLock());
    // Needs no notification, since GetVisibility combines the two settings afresh on each call.
    m_ImposedVisibility = ImposedVisibility;
}

EAccessMode CNodeImpl::GetAccessMode() const {
    AutoLock lock(m_Map.MapLock());
    // The cast is needed because Access fills the access cache and sets guard bits, even though
    // the query is const to callers.
    return const_cast<CNodeImpl*>(this)->Access();
}

void CNodeImpl::GetSelectedFeatures(FeatureList_t& Features) const {
    Features.clear();
    // Selected nodes that do not implement IValue fail the cast and are left out of the list.
    for (CNodeImpl* node : m_Selected)
        if (auto* value = dynamic_cast<IValue*>(node))
            Features.push_back(value);
}

void CNodeImpl::GetSelectingFeatures(FeatureList_t& Features) const {
    Features.clear();
    for (CNodeImpl* node : m_Selecting)
        if (auto* value = dynamic_cast<IValue*>(node))
            Features.push_back(value);
}

// ---- Engine wrappers: guard, dispatch, add the node's name on the way out ----

#define ZK_NODE_CALL(facet, expression)                                                                      \
    try {                                                                                                    \
        CEvalGuard guard(*this, facet);                                                                      \
        expression;                                                                                          \
    } catch (GenericException & e) {                                                                         \
        e.AddNodeContext(m_Name);                                                                            \
        throw;                                                                                               \
    }

// The return sits inside the guarded block, so the guard is released only once the result has been
// computed, or while an exception unwinds.
int64_t CNodeImpl::ReadInt(bool ignoreCache) {
    ZK_NODE_CALL(Facet::Value, return DoReadInt(ignoreCache))
}
// Writing uses the same facet as reading. A DoWriteInt that needs the node's own current value
// must therefore call DoReadInt, as ReadInt would be reported as a cycle.
void CNodeImpl::WriteInt(int64_t value) {
    ZK_NODE_CALL(Facet::Value, DoWriteInt(value))
}
double CNodeImpl::ReadFloat(bool ignoreCache) {
    ZK_NODE_CALL(Facet::Value, return DoReadFloat(ignoreCache))
}
void CNodeImpl::WriteFloat(double value){
    ZK_NODE_CALL(Facet::Value, DoWriteFloat(value))} std::string CNodeImpl::ReadString(bool ignoreCache) {
    ZK_NODE_CALL(Facet::Value, return DoReadString(ignoreCache))
}
void CNodeImpl::WriteString(const std::string& value){
    ZK_NODE_CALL(Facet::Value, DoWriteString(value))} int64_t CNodeImpl::MinInt(){
    ZK_NODE_CALL(Facet::Min, return DoMinInt())} int64_t CNodeImpl::MaxInt(){
    ZK_NODE_CALL(Facet::Max, return DoMaxInt())} int64_t CNodeImpl::IncInt() {
    ZK_NODE_CALL(Facet::Inc, return DoIncInt())
}
double CNodeImpl::MinFloat() {
    ZK_NODE_CALL(Facet::Min, return DoMinFloat())
}
double CNodeImpl::MaxFloat() {
    ZK_NODE_CALL(Facet::Max, return DoMaxFloat())
}
// Shares the Inc facet with IncInt and IncFloat, so an implementation of one cannot call another
// of these wrappers on the same node.
bool CNodeImpl::HasFloatInc() {
    ZK_NODE_CALL(Facet::Inc, return DoHasFloatInc())
}
double CNodeImpl::IncFloat(){ZK_NODE_CALL(Facet::Inc, return DoIncFloat())}

#undef ZK_NODE_CALL

EAccessMode CNodeImpl::Access() {
    // A valid cached mode is returned without a guard, because nothing is evaluated.
    if (m_AccessValid)
        return m_AccessCache;
    try {
        CEvalGuard guard(*this, Facet::Access);
        EAccessMode mode = ComputeAccess();
        // With m_AccessCacheable false the mode is computed again on each call. If the computation
        // throws, nothing is stored and the next call tries again.
        if (m_AccessCacheable) {
            m_AccessCache = mode;
            m_AccessValid = true;
        }
        return mode;
    } catch (GenericException& e) {
        e.AddNodeContext(m_Name);
        throw;
    }
}

EAccessMode CNodeImpl::ComputeAccess() {
    // The order sets the precedence: a node that is not implemented reports NI whatever the other
    // conditions say, and they are not even read. An absent reference imposes no condition.
    if (m_pIsImplemented && m_pIsImplemented->ReadInt(false) == 0)
        return NI;
    if (m_pIsAvailable && m_pIsAvailable->ReadInt(false) == 0)
        return NA;
    EAccessMode mode = NaturalAccess();
    // The lock is read only while the node is otherwise available, which avoids evaluating another
    // node for nothing.
    if (IsAvailable(mode) && m_pIsLocked && m_pIsLocked->ReadInt(false) != 0) {
        // A locked node cannot be written; a write-only one then has nothing left.
        if (mode == RW)
            mode = RO;
        else if (mode == WO)
            mode = NA;
    }
    // The two imposed modes are applied last, on top of what the node's kind and its conditions
    // allow. Both start as RW.
    mode = Combine(mode, m_ImposedAccessMode);
    return Combine(mode, m_ExtraImposedAccessMode);
}

// Clears flags only. The cached values remain in their members, but UseCache and Access ignore
// them until a new computation sets the flag again.
void CNodeImpl::InvalidateCaches(bool dropBytes) {
    m_ValueValid = false;
    m_AccessValid = false;
    DropOwnCaches(dropBytes);
}

void CNodeImpl::CheckReadable() {
    // Goes through Access, so the check can evaluate the condition nodes and may raise their
    // errors instead of the one below.
    EAccessMode mode = Access();
    if (!IsReadable(mode))
        Raise(ACCESS_EXCEPTION("Node is not readable (access mode %s)", AccessModeName(mode)));
}

void CNodeImpl::CheckWritable() {
    EAccessMode mode = Access();
    if (!IsWritable(mode))
        Raise(ACCESS_EXCEPTION("Node is not writable (access mode %s)", AccessModeName(mode)));
}

void CNodeImpl::Changed(bool dropOwnBytes) {
    m_Map.NotifyChanged(*this, dropOwnBytes);
}

// Declared noreturn, which is why the defaults below can end with it although they have a return
// type.
void CNodeImpl::NoView(const char* view) const {
    Raise(LOGICAL_ERROR_EXCEPTION("The node (interface %s) has no %s value",
                                  InterfaceTypeName(PrincipalInterface()), view));
}

// Defaults: integer-like nodes give floats by conversion, float nodes override both.
int64_t CNodeImpl::DoReadInt(bool) {
    NoView("integer");
}
void CNodeImpl::DoWriteInt(int64_t) {
    NoView("integer");
}
double CNodeImpl::DoReadFloat(bool ignoreCache) {
    // Calls DoReadInt and not ReadInt: ReadFloat has already marked the Value facet, so the
    // wrapper would report a cycle on this very node.
    return static_cast<double>(DoReadInt(ignoreCache));
}
void CNodeImpl::DoWriteFloat(double value) {
    int64_t i = 0;
    // Rejects a value that cannot be held in 64 bits before anything is written; i is used only
    // after a successful conversion.
    if (!DoubleToInt64(value, i))
        Raise(OUT_OF_RANGE_EXCEPTION("%s does not fit the node's 64-bit integer value",
                                     FormatDouble(value).c_str()));
    DoWriteInt(i);
}
std::string CNodeImpl::DoReadString(bool) {
    NoView("text");
}
void CNodeImpl::DoWriteString(const std::string&) {
    NoView("text");
}
int64_t CNodeImpl::DoMinInt() {
    // Without a range of its own a node admits all 64-bit integers, in steps of 1.
    return std::numeric_limits<int64_t>::min();
}
int64_t CNodeImpl::DoMaxInt() {
    return std::numeric_limits<int64_t>::max();
}
int64_t CNodeImpl::DoIncInt() {
    return 1;
}
double CNodeImpl::DoMinFloat() {
    // Follows an overridden DoMinInt, so an integer-like node has to define its limits only once.
    return static_cast<double>(DoMinInt());
}
double CNodeImpl::DoMaxFloat() {
    return static_cast<double>(DoMaxInt());
}
// Matches the default DoHasFloatInc, which returns false: callers need to ask HasFloatInc before
// they ask for the increment.
double CNodeImpl::DoIncFloat() {
    Raise(LOGICAL_ERROR_EXCEPTION("The node has no increment"));
}

// ---- Loading ----

void CNodeImpl::Load(const XmlElement& element, CBuilder& builder) {
    m_Line = element.line;
    if (const std::string* name = element.Attribute("Name"))
        m_Name = *name;
    // Any text other than "Standard" counts as Custom, which is also the default without the
    // attribute.
    if (const std::string* ns = element.Attribute("NameSpace"))
        m_NameSpace = (*ns == "Standard") ? Standard : Custom;
    // Children are stored as indices into the document, so each has to be looked up through the
    // builder.
    for (uint32_t index : element.children) {
        const XmlElement& child = builder.Doc().Element(index);
        const std::string& tag = child.name;
        // Skipped before the dispatch, so an Extension never reaches a node type's LoadChild.
        if (tag == "Extension") {
            continue;
        } else if (tag == "ToolTip") {
            m_ToolTip = builder.Text(child);
        } else if (tag == "Description") {
            m_Description = builder.Text(child);
        } else if (tag == "DisplayName") {
            m_DisplayName = builder.Text(child);
        } else if (tag == "Visibility") {
            m_Visibility = builder.Choice<EVisibility>(
                child,
                {{"Beginner", Beginner}, {"Expert", Expert}, {"Guru", Guru}, {"Invisible", Invisible}});
        } else if (tag == "DocuURL") {
            m_DocuURL = builder.Text(child);
        } else if (tag == "IsDeprecated") {
            m_Deprecated = builder.YesNo(child);
        } else if (tag == "EventID") {
            m_EventID = builder.Text(child);
        } else if (tag == "pIsImplemented") {
            // Link receives the node kinds the reference may name, its meaning as an edge, and a
            // function that stores the target. The member stays null until that function is
            // called, so loading code must not use it.
            builder.Link(*this, child, kPolyIntegerKinds, EdgeKind::Access,
                         [this](CNodeImpl* n) { m_pIsImplemented = n; });
        } else if (tag == "pIsAvailable") {
            builder.Link(*this, child, kPolyIntegerKinds, EdgeKind::Access,
                         [this](CNodeImpl* n) { m_pIsAvailable = n; });
        } else if (tag == "pIsLocked") {
            builder.Link(*this, child, kPolyIntegerKinds, EdgeKind::Access,
                         [this](CNodeImpl* n) { m_pIsLocked = n; });
        } else if (tag == "pBlockPolling") {
            builder.Link(*this, child, kPolyIntegerKinds, EdgeKind::Other,
                         [this](CNodeImpl* n) { m_pBlockPolling = n; });
        } else if (tag == "ImposedAccessMode") {
            m_ImposedAccessMode = builder.AccessMode(child);
        } else if (tag == "pError") {
            // The target is not stored in a member, so the function has nothing to do. The same
            // holds for pInvalidator below, where the kind of edge carries the meaning.
            builder.Link(*this, child, KindBit(NodeKind::Enumeration), EdgeKind::Other, [](CNodeImpl*) {});
        } else if (tag == "pAlias") {
            builder.Link(*this, child, kAnyKind, EdgeKind::Other, [this](CNodeImpl* n) { m_pAlias = n; });
        } else if (tag == "pCastAlias") {
            builder.Link(*this, child, kAnyKind, EdgeKind::Other, [this](CNodeImpl* n) { m_pCastAlias = n; });
        } else if (tag == "pInvalidator") {
            builder.Link(*this, child, kAnyKind, EdgeKind::Invalidator, [](CNodeImpl*) {});
        } else if (tag == "pSelected") {
            // Any kind but a port can be selected. Targets are appended, so repeated pSelected
            // elements add up, whereas the single pointers above keep one target.
            builder.Link(*this, child, kAnyKind & ~KindBit(NodeKind::Port), EdgeKind::Selected,
                         [this](CNodeImpl* n) { m_Selected.push_back(n); });
        } else if (tag == "Streamable") {
            m_Streamable = builder.YesNo(child);
        } else if (tag == "PollingTime") {
            m_PollingTime = builder.Int(child);
            // The member's default of -1 stands for no stated time, so a negative number in the
            // file would be mistaken for that. Zero is accepted.
            if (m_PollingTime < 0)
                builder.Fail(child, "PollingTime must not be negative");
        } else if (!LoadChild(child, builder)) {
            // Elements of later schema versions or of a maker's own are not ours to judge.
        }
    }
}

// The base type knows no further elements. False makes Load pass over the element without an
// error, and derived classes hand on to their base what they do not recognise.
bool CNodeImpl::LoadChild(const XmlElement&, CBuilder&) {
    return false;
}

// Empty so that node types with nothing to check or compile need no override.
void CNodeImpl::Finalize(CBuilder&) {}

// ---- CValueNodeImpl ----

gcstring CValueNodeImpl::ToString(bool Verify, bool IgnoreCache) {
    // The check and the read happen under one lock, so the access mode cannot change between them.
    // An unreadable node raises before DoToString is reached.
    return LockedNodeCall(*this, [&] {
        CheckReadable();
        return DoToString(Verify, IgnoreCache);
    });
}

void CValueNodeImpl::FromString(const gcstring& ValueStr, bool Verify) {
    return LockedNodeCall(*this, [&] {
        // Checked before the text is parsed, so a node that is not writable reports that and not a
        // bad value.
        CheckWritable();
        DoFromString(ValueStr, Verify);
    });
}

bool CValueNodeImpl::IsValueCacheValid() const {
    AutoLock lock(m_Map.MapLock());
    // Reports the flag as it stands; nothing is read or refreshed.
    return m_ValueValid;
}

// A value node without a text form keeps this default, and its ToString raises a logical error
// that names its interface.
std::string CValueNodeImpl::DoToString(bool, bool) {
    NoView("text");
}

void CValueNodeImpl::DoFromString(const std::string&, bool) {
    NoView("text");
}

} // namespace GenApi_3_1::detail

namespace GenApi_3_1 {

const char* EAccessModeClass::ToString(EAccessMode mode) {
    return detail::AccessModeName(mode);
}

const char* EInterfaceTypeClass::ToString(EInterfaceType type) {
    return detail::InterfaceTypeName(type);
}

} // namespace GenApi_3_1
