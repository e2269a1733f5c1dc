// Selectors: the store learns which properties a selector governs (classic
// layout), and unrolled value lists are refreshed by stepping the selectors.
#include "zkGenTL/Consumer/GenICamAdapter.h"

#include "foundation/ComponentException.h"
#include "foundation/LogMsgWriter.h"
#include "foundation/PropertyAccess.h"
#include "zkGenTL/Consumer/GenICamAdapterScopes.h"

namespace zk {

using namespace GenApi;

namespace {

// Deeper than any tree the adapter builds (the walk path bounds those).
constexpr int kMaxUnrolledDepth = 3 * static_cast<int>(GenICamWalkPath::kMaxDepth);

// Used only to fill in error messages, so a component whose type text cannot be read gives an
// empty text instead of breaking off the walk that reports it.
std::string TypeText(uint32_t h) {
    try {
        std::string text;
        ReadComponentInfoStringCopy(h, text);
        return text;
    } catch (const Ezk&) {
        return std::string();
    }
}

} // namespace

// Goes through the direct children of one list. For each child whose node is a selector, it asks
// the node which features it selects, searches for each of them from this list's ID and links the
// hits to the selector's component. The components must already exist, since nothing is created
// here.
void GenICamAdapter::ProcessSelectorData(uint32_t list) {
    const uint32_t listId = GetListID(list);
    for (uint32_t h = GetFirstChild(list); h != kInvalidHandle && IsComponentValid(h);
         h = GetNextSibling(h)) {
        CSelectorPtr selector = FindNode(GetComponentName(h));
        if (!selector.IsValid() || !selector->IsSelector())
            continue;
        value_vector all, selected;
        selector->GetSelectedFeatures(all);
        // Features that are not implemented are dropped unless the adapter was told to include
        // everything.
        if (includeAll_)
            selected = all;
        else
            RemoveFeaturesWithAccessMode(all, selected, NI);
        for (IValue* feature : selected) {
            INode* node = feature->GetNode();
            // A command is stored under its method name with signature, not under its node name,
            // so the search has to use that form.
            const std::string name = node->GetPrincipalInterfaceType() == intfICommand
                                         ? GetCommandMethodNameAndSignature(node)
                                         : node->GetName();
            try {
                uint32_t found = kInvalidHandle;
                if (const int32_t rc = zkPropLib::SearchComponent(&found, listId, name.c_str(), 0, -1, 1))
                    ThrowComponentException(list, rc);
                if (found != kInvalidHandle && IsComponentValid(found)) {
                    if (const int32_t rc = zkPropLib::LinkSelectedComponent(h, found, 1))
                        ThrowComponentException(h, rc);
                } else if (!IsIgnored(node->GetName())) {
                    writer_->writeLevel6Message("%s: Feature %s is selected by %s but has not been "
                                                "created(might be a deprecated feature "
                                                "which is no longer referenced by a category).\n",
                                                "zk::GenICamAdapter::ProcessSelectorData",
                                                node->GetName().c_str(), GetComponentName(h).c_str());
                }
            } catch (const Ezk&) {
                // A failed search or link is passed over; the other features follow.
            }
        }
    }
}

void GenICamAdapter::UpdateUnrolledFeatureTree(uint32_t component) {
    UpdateUnrolled(component, 0);
}

// Walks a component and all its following siblings, and goes one level deeper for the children of
// categories and selectors. Only steps downwards raise the depth, so long sibling rows cost
// nothing against the limit. Components without a node pointer are skipped together with whatever
// lies below them.
void GenICamAdapter::UpdateUnrolled(uint32_t component, int depth) {
    static const char* const kFunction = "zk::GenICamAdapter::UpdateUnrolledFeatureTree";
    if (depth > kMaxUnrolledDepth)
        return;
    for (uint32_t h = component; h != kInvalidHandle && IsComponentValid(h); h = GetNextSibling(h)) {
        IValue* value = ReadValuePointer(h);
        if (!value)
            continue;
        INode* node = value->GetNode();
        const bool isList = (GetComponentType(h) & ZKPROP_TYPE_LIST) != 0;
        CSelectorPtr selector = value;
        if (selector.IsValid() && selector->IsSelector()) {
            // The children of an unrolled selector stand for its values, so anything but a list
            // has no values to step through.
            if (!isList) {
                writer_->writeError(
                    "%s: Logical error: Node %s is a selector and therefore should be mapped as a "
                    "list but is mapped as a %s.\n",
                    kFunction, node->GetName().c_str(), TypeText(h).c_str());
                continue;
            }
            const EAccessMode mode = value->GetAccessMode();
            for (uint32_t child = GetFirstChild(h); child != kInvalidHandle && IsComponentValid(child);
                 child = GetNextSibling(child)) {
                const std::string childName = GetComponentName(child);
                // A child's name is the selector value it stands for. The selector must be set to
                // it before going down, because the features below share the same nodes for every
                // value and would otherwise show the data of another one. With a selector at
                // "Red", for example, only the "Red" branch may be read.
                if (IsWritable(mode)) {
                    value->FromString(childName, true);
                    UpdateUnrolled(GetFirstChild(child), depth + 1);
                } else if (IsReadable(mode) && value->ToString(false, false) == childName) {
                    UpdateUnrolled(GetFirstChild(child), depth + 1);
                }
            }
            continue;
        }
        switch (node->GetPrincipalInterfaceType()) {
        case intfICategory:
            if (isList)
                UpdateUnrolled(GetFirstChild(h), depth + 1);
            else
                writer_->writeError("%s: Logical error: Node %s is a category but is mapped as a %s.\n",
                                    kFunction, node->GetName().c_str(), TypeText(h).c_str());
            break;
        // A command has no value to fetch.
        case intfICommand:
            break;
        default: {
            // The refresh writes the property; its changed method must not
            // carry those writes back into the node.
            ComponentReentrancyGuard guard(*this, h);
            RefreshProperty(h, value, true);
            break;
        }
        }
    }
}

} // namespace zk
