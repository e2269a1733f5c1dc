// A node of a node map: its identity, documentation, caching and callbacks.
#pragma once

#include "genapi/IBase.h"

namespace GenApi_3_1 {

struct INodeMap;
class CNodeCallback;

struct INode : virtual public IBase {
    // The node's name; with FullQualified, prefixed "Std::" or "Cust::" by its name space.
    virtual gcstring GetName(bool FullQualified = false) const = 0;
    virtual ENameSpace GetNameSpace() const = 0;
    virtual EVisibility GetVisibility() const = 0;
    // Drops the node's caches; the node and every node depending on it count as changed.
    virtual void InvalidateNode() = 0;
    virtual bool IsCachable() const = 0;
    virtual ECachingMode GetCachingMode() const = 0;
    // Milliseconds between polls, -1 when the node is not polled.
    virtual int64_t GetPollingTime() const = 0;
    virtual gcstring GetToolTip() const = 0;
    virtual gcstring GetDescription() const = 0;
    // The display name, or the name when the description file gives none.
    virtual gcstring GetDisplayName() const = 0;
    virtual gcstring GetDeviceName() const = 0;
    // Nodes this node refers to, and nodes referring to this one (categories included).
    virtual void GetChildren(NodeList_t& Children) const = 0;
    virtual void GetParents(NodeList_t& Parents) const = 0;
    // Takes ownership of the callback; the handle deregisters it.
    virtual CallbackHandleType RegisterCallback(CNodeCallback* pCallback) = 0;
    virtual bool DeregisterCallback(CallbackHandleType hCallback) = 0;
    virtual INodeMap* GetNodeMap() const = 0;
    // Hex digits of the event id of an event port, empty otherwise.
    virtual gcstring GetEventID() const = 0;
    virtual bool IsStreamable() const = 0;
    virtual gcstring GetDocuURL() const = 0;
    virtual bool IsDeprecated() const = 0;
    virtual EInterfaceType GetPrincipalInterfaceType() const = 0;
    // True for nodes reachable from the category "Root".
    virtual bool IsFeature() const = 0;
    virtual INode* GetAlias() const = 0;
    virtual INode* GetCastAlias() const = 0;
    // Further restricts the access mode or the visibility.
    virtual void ImposeAccessMode(EAccessMode ImposedAccessMode) = 0;
    virtual void ImposeVisibility(EVisibility ImposedVisibility) = 0;
};

} // namespace GenApi_3_1
