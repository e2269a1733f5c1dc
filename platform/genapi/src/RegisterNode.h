// Register: a raw block of device bytes.
#pragma once

#include "RegisterNodeBase.h"

namespace GenApi_3_1::detail {

class CRegisterNode final : public CRegisterNodeBase {
public:
    explicit CRegisterNode(CNodeMapImpl& map)
        : CRegisterNodeBase(map, NodeKind::Register) {}
};

} // namespace GenApi_3_1::detail
