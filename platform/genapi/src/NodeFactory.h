// Creates the node for a description file element.
#pragma once

#include <memory>
#include <string_view>

namespace GenApi_3_1::detail {

class CNodeImpl;
class CNodeMapImpl;

// Null when the element is no node type.
std::unique_ptr<CNodeImpl> CreateNode(std::string_view tag, CNodeMapImpl& map);

} // namespace GenApi_3_1::detail
