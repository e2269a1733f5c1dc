// Smart node pointers: a node seen through one interface, empty when the node
// does not offer it.
//
//   CIntegerPtr width = nodeMap._GetNode("Width");
//   if (width.IsValid() && IsWritable(width)) width->SetValue(640);
//
// The pointer does not own the node; the node map does.
#pragma once

#include <cstddef>

#include "genapi/IBoolean.h"
#include "genapi/ICategory.h"
#include "genapi/ICommand.h"
#include "genapi/IDeviceInfo.h"
#include "genapi/IEnumEntry.h"
#include "genapi/IEnumeration.h"
#include "genapi/IFloat.h"
#include "genapi/IInteger.h"
#include "genapi/INode.h"
#include "genapi/INodeMap.h"
#include "genapi/IPort.h"
#include "genapi/IRegister.h"
#include "genapi/ISelector.h"
#include "genapi/IString.h"
#include "genapi/IValue.h"

namespace GenApi_3_1 {

// Throws a LogicalErrorException: an empty smart pointer was dereferenced.
[[noreturn]] void ThrowNullPointerDereference();

// Wraps a raw node pointer that was cast at run time to the interface T. A failed cast leaves the
// wrapper empty instead of throwing, so test IsValid() after construction or assignment; only
// dereferencing an empty wrapper throws. The pointer dangles once the node map is destroyed.
template <class T, class B = IBase>
class CPointer {
public:
    CPointer() noexcept = default;
    CPointer(std::nullptr_t) noexcept {}
    // Not explicit, so a lookup result can initialise any pointer type directly: an INode* whose
    // object also implements IInteger becomes a valid CIntegerPtr, any other an empty one.
    template <class U>
    CPointer(U* p)
        : m_pT(p ? dynamic_cast<T*>(p) : nullptr) {}
    // Unwraps to U* and casts again, so the object itself decides whether it offers T, whatever
    // interface it was held through.
    template <class U, class V>
    CPointer(const CPointer<U, V>& other)
        : CPointer(static_cast<U*>(other)) {}

    // A failed cast also drops the node held before.
    template <class U>
    CPointer& operator=(U* p) {
        m_pT = p ? dynamic_cast<T*>(p) : nullptr;
        return *this;
    }
    CPointer& operator=(std::nullptr_t) {
        m_pT = nullptr;
        return *this;
    }

    T* operator->() const {
        if (!m_pT)
            ThrowNullPointerDereference();
        return m_pT;
    }
    T& operator*() const {
        if (!m_pT)
            ThrowNullPointerDereference();
        return *m_pT;
    }
    // Hands out null without throwing when empty, unlike the dereferencing operators.
    operator T*() const { return m_pT; }
    bool IsValid() const { return m_pT != nullptr; }
    // Only forgets the node; nothing is deleted.
    void Release() { m_pT = nullptr; }

private:
    T* m_pT = nullptr;
};

using CBasePtr = CPointer<IBase>;
using CNodePtr = CPointer<INode>;
using CValuePtr = CPointer<IValue>;
using CCategoryPtr = CPointer<ICategory>;
using CBooleanPtr = CPointer<IBoolean>;
using CIntegerPtr = CPointer<IInteger>;
using CStringPtr = CPointer<IString>;
using CRegisterPtr = CPointer<IRegister>;
using CEnumerationPtr = CPointer<IEnumeration>;
using CEnumEntryPtr = CPointer<IEnumEntry>;
using CPortPtr = CPointer<IPort>;
using CCommandPtr = CPointer<ICommand>;
using CFloatPtr = CPointer<IFloat>;
using CSelectorPtr = CPointer<ISelector>;
using CNodeMapPtr = CPointer<INodeMap, INodeMap>;
using CDeviceInfoPtr = CPointer<IDeviceInfo, INodeMap>;

// IsValid() must come first, because operator-> throws on an empty pointer; here empty simply
// means false. T needs a GetAccessMode(), so a CNodeMapPtr does not compile here.
template <class T, class B>
bool IsReadable(const CPointer<T, B>& p) {
    return p.IsValid() && IsReadable(p->GetAccessMode());
}
template <class T, class B>
bool IsWritable(const CPointer<T, B>& p) {
    return p.IsValid() && IsWritable(p->GetAccessMode());
}
template <class T, class B>
bool IsImplemented(const CPointer<T, B>& p) {
    return p.IsValid() && IsImplemented(p->GetAccessMode());
}
template <class T, class B>
bool IsAvailable(const CPointer<T, B>& p) {
    return p.IsValid() && IsAvailable(p->GetAccessMode());
}

} // namespace GenApi_3_1
