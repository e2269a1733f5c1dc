// Command: executing writes CommandValue to the value node; the command is
// done once that node reads back anything else (or cannot be read).
#pragma once

#include "Node.h"
#include "genapi/ICommand.h"

namespace GenApi_3_1::detail {

class CCommandNode final : public CValueNodeImpl, public virtual ICommand {
public:
    explicit CCommandNode(CNodeMapImpl& map)
        : CValueNodeImpl(map, NodeKind::Command) {}

    void Execute(bool Verify = true) override;
    void operator()() override { Execute(); }
    bool IsDone(bool Verify = true) override;

    EInterfaceType PrincipalInterface() const override { return intfICommand; }
    bool LoadChild(const XmlElement& child, CBuilder& builder) override;
    void Finalize(CBuilder& builder) override;
    bool HasOwnCachingMode() const override { return true; }

protected:
    // Text: "1" (or "true") executes the command.
    std::string DoToString(bool verify, bool ignoreCache) override;
    void DoFromString(const std::string& text, bool verify) override;
    EAccessMode NaturalAccess() override { return m_pValue ? m_pValue->Access() : RW; }

private:
    void ExecuteInternal();

    bool m_HasValue = false;
    int64_t m_Value = 0;
    CNodeImpl* m_pValue = nullptr;
    bool m_HasCommandValue = false;
    int64_t m_CommandValue = 0;
    CNodeImpl* m_pCommandValue = nullptr;
    bool m_Pending = false; // executed, not yet reported done
};

} // namespace GenApi_3_1::detail
