/*
 * Turns the element name from a device description into a new node object of the matching class.
 * The name is compared exactly, case included, against a fixed list, and the first match decides
 * the class. Each node gets the map by reference but is not yet registered in it: the caller owns
 * the result until it hands it to CNodeMapImpl::Adopt, and AddName makes it findable by name.
 */
#include "NodeFactory.h"

#include "Nodes.h"

namespace GenApi_3_1::detail {

std::unique_ptr<CNodeImpl> CreateNode(std::string_view tag, CNodeMapImpl& map) {
    if (tag == "Integer")
        return std::make_unique<CIntegerNode>(map);
    if (tag == "IntReg")
        return std::make_unique<CIntRegNode>(map);
    if (tag == "MaskedIntReg")
        return std::make_unique<CMaskedIntRegNode>(map, NodeKind::MaskedIntReg);
    // Shares its class with MaskedIntReg; the kind passed to the constructor is what tells the two
    // apart.
    if (tag == "StructEntry")
        return std::make_unique<CMaskedIntRegNode>(map, NodeKind::StructEntry);
    if (tag == "Float")
        return std::make_unique<CFloatNode>(map);
    if (tag == "FloatReg")
        return std::make_unique<CFloatRegNode>(map);
    if (tag == "Boolean")
        return std::make_unique<CBooleanNode>(map);
    if (tag == "Command")
        return std::make_unique<CCommandNode>(map);
    if (tag == "Enumeration")
        return std::make_unique<CEnumerationNode>(map);
    if (tag == "String")
        return std::make_unique<CStringNode>(map);
    if (tag == "StringReg")
        return std::make_unique<CStringRegNode>(map);
    if (tag == "Register")
        return std::make_unique<CRegisterNode>(map);
    if (tag == "Converter")
        return std::make_unique<CConverterNode>(map);
    if (tag == "IntConverter")
        return std::make_unique<CIntConverterNode>(map);
    if (tag == "SwissKnife")
        return std::make_unique<CSwissKnifeNode>(map);
    if (tag == "IntSwissKnife")
        return std::make_unique<CIntSwissKnifeNode>(map);
    if (tag == "Category")
        return std::make_unique<CCategoryNode>(map);
    if (tag == "Port")
        return std::make_unique<CPortNode>(map);
    if (tag == "ConfRom")
        return std::make_unique<CConfRomNode>(map);
    if (tag == "TextDesc")
        return std::make_unique<CTextDescNode>(map);
    if (tag == "IntKey")
        return std::make_unique<CIntKeyNode>(map);
    if (tag == "AdvFeatureLock")
        return std::make_unique<CAdvFeatureLockNode>(map);
    if (tag == "SmartFeature")
        return std::make_unique<CSmartFeatureNode>(map);
    if (tag == "Node")
        return std::make_unique<CPlainNode>(map);
    // Reached when nothing matches, as with an empty name or "integer" in lower case, so callers
    // must test the result before use.
    return nullptr;
}

} // namespace GenApi_3_1::detail
