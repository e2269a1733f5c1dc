// Node callbacks: code that runs when a node's value may have changed.
//
//   CallbackHandleType h = GenApi::Register(pNode, client, &Client::OnChange, cbPostOutsideLock);
//   pNode->DeregisterCallback(h);
//
// A callback fires for the node it is registered on whenever that node, or a
// node it depends on, is written, invalidated or polled. Exceptions thrown by a
// callback are dropped: they must not unwind into the node map.
#pragma once

#include "genapi/INode.h"

namespace GenApi_3_1 {

class CNodeCallback {
public:
    CNodeCallback(INode* pNode, ECallbackType CallbackType)
        : m_pNode(pNode)
        , m_CallbackType(CallbackType) {}
    virtual ~CNodeCallback() = default;
    CNodeCallback(const CNodeCallback&) = delete;
    CNodeCallback& operator=(const CNodeCallback&) = delete;

    // Called with the kind of moment it fires at; runs only for its own kind.
    virtual void operator()(ECallbackType CallbackType) const = 0;
    virtual void Destroy() { delete this; }
    INode* GetNode() const { return m_pNode; }
    ECallbackType GetCallbackType() const { return m_CallbackType; }

protected:
    INode* m_pNode;
    ECallbackType m_CallbackType;
};

// Calls a free function or function object with the node.
template <class Function>
class Function_NodeCallback : public CNodeCallback {
public:
    Function_NodeCallback(INode* pNode, const Function& function, ECallbackType CallbackType)
        : CNodeCallback(pNode, CallbackType)
        , m_Function(function) {}
    void operator()(ECallbackType CallbackType) const override {
        if (CallbackType == m_CallbackType)
            m_Function(m_pNode);
    }

private:
    Function m_Function;
};

// Calls a member function of a client object with the node.
template <class Client, class Member>
class Member_NodeCallback : public CNodeCallback {
public:
    Member_NodeCallback(INode* pNode, Client& client, Member member, ECallbackType CallbackType)
        : CNodeCallback(pNode, CallbackType)
        , m_Client(client)
        , m_Member(member) {}
    void operator()(ECallbackType CallbackType) const override {
        if (CallbackType == m_CallbackType && m_Member)
            (m_Client.*m_Member)(m_pNode);
    }

private:
    Client& m_Client;
    Member m_Member;
};

template <class Function>
CNodeCallback* make_NodeCallback(INode* pNode, Function function, ECallbackType CallbackType) {
    return new Function_NodeCallback<Function>(pNode, function, CallbackType);
}

template <class Client, class Member>
CNodeCallback* make_NodeCallback(INode* pNode, Client& client, Member member, ECallbackType CallbackType) {
    return new Member_NodeCallback<Client, Member>(pNode, client, member, CallbackType);
}

template <class Function>
CallbackHandleType Register(INode* pNode, Function function, ECallbackType CallbackType = cbPostInsideLock) {
    return pNode->RegisterCallback(make_NodeCallback(pNode, function, CallbackType));
}

template <class Client, class Member>
CallbackHandleType Register(INode* pNode, Client& client, Member member,
                            ECallbackType CallbackType = cbPostInsideLock) {
    return pNode->RegisterCallback(make_NodeCallback(pNode, client, member, CallbackType));
}

} // namespace GenApi_3_1
