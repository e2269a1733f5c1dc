/*
 * Writing a command value to a target starts a command, and comparing the target's fresh value
 * with that command value tells whether it has ended. The XML children supply the target and the
 * command value, each as a constant or a link, and Finalize rejects a node lacking either. Execute
 * and a text write share ExecuteInternal, which sets m_Pending; IsDone clears it and signals a
 * second change on completion.
 */
#include "CommandNode.h"

#include "Builder.h"
#include "NodeMap.h"
#include "Text.h"
#include "Xml.h"
#include "genapi/Synch.h"

namespace GenApi_3_1::detail {

using GenICam::AutoLock;
using GenICam::GenericException;

bool CCommandNode::LoadChild(const XmlElement& child, CBuilder& builder) {
    if (child.name == "Value") {
        m_Value = builder.Int(child);
        m_HasValue = true;
    } else if (child.name == "pValue") {
        builder.Link(*this, child, kPolyIntegerKinds, EdgeKind::Value,
                     [this](CNodeImpl* n) { m_pValue = n; });
    } else if (child.name == "CommandValue") {
        m_CommandValue = builder.Int(child);
        m_HasCommandValue = true;
    } else if (child.name == "pCommandValue") {
        builder.Link(*this, child, kPolyIntegerKinds, EdgeKind::Value,
                     [this](CNodeImpl* n) { m_pCommandValue = n; });
        m_HasCommandValue = true;
    } else {
        return false;
    }
    return true;
}

void CCommandNode::Finalize(CBuilder& builder) {
    if (!m_HasValue && !m_pValue)
        builder.Fail(*this, "the Command has neither Value nor pValue");
    if (!m_HasCommandValue)
        builder.Fail(*this, "the Command has neither CommandValue nor pCommandValue");
    m_CachingMode = NoCache;
}

void CCommandNode::ExecuteInternal() {
    CheckWritable();
    // A linked command value takes precedence over the constant and is read at each execution, so
    // it may vary between runs.
    int64_t command = m_pCommandValue ? m_pCommandValue->ReadInt(false) : m_CommandValue;
    if (m_pValue)
        m_pValue->WriteInt(command);
    else
        m_Value = command;
    m_Pending = true;
    // Whatever the command invalidates is stale from now on.
    Changed(true);
}

void CCommandNode::Execute(bool) {
    return LockedNodeCall(*this, [&] { ExecuteInternal(); });
}

bool CCommandNode::IsDone(bool) {
    return LockedNodeCall(*this, [&] {
        // Without a linked target, or while it cannot be read, the command counts as done at once.
        // With command value 1, a target reading 1 is still busy and one reading 0 is done.
        bool done = true;
        if (m_pValue && IsReadable(m_pValue->Access())) {
            int64_t command = m_pCommandValue ? m_pCommandValue->ReadInt(false) : m_CommandValue;
            // The device clears the value when it is done: read it, not the cache.
            done = m_pValue->ReadInt(true) != command;
        }
        // m_Pending limits the second signal to one per execution, however often a caller polls.
        if (done && m_Pending) {
            m_Pending = false;
            // The device finished: what the command changed may differ again.
            Changed(true);
        }
        return done;
    });
}

std::string CCommandNode::DoToString(bool, bool) {
    Raise(LOGICAL_ERROR_EXCEPTION("A command has no value to read; execute it or ask IsDone"));
}

void CCommandNode::DoFromString(const std::string& text, bool) {
    bool execute = false;
    // Text that parses as false is accepted and does nothing; text that is neither a boolean nor
    // "Execute" raises.
    if (!ParseBool(text, execute) && !EqualsNoCase(Trim(text), "Execute"))
        Raise(INVALID_ARGUMENT_EXCEPTION("'%s' does not execute a command (use \"1\")", text.c_str()));
    if (execute || EqualsNoCase(Trim(text), "Execute"))
        ExecuteInternal();
}

} // namespace GenApi_3_1::detail
