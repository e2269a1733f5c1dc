// Feature trees: categories become nested lists, in the classic layout (each
// feature once) or the unrolled one (selected features once per selector
// value), and flat lists of single categories.
#include "zkGenTL/Consumer/GenICamAdapter.h"

#include "foundation/ComponentException.h"
#include "foundation/FormatString.h"
#include "foundation/LogMsgWriter.h"
#include "foundation/PropertyAccess.h"
#include "zkGenTL/Consumer/GenICamAdapterScopes.h"

#include <algorithm>

namespace zk {

using namespace GenApi;

namespace {

constexpr uint16_t kAnyPosition = 0xFFFF;
constexpr uint32_t kListFlags = 3;
// Lists above a feature that are searched for its selectors' names.
constexpr int kMaxOwnerSteps = 256;
// Value lists of one selector: a device's range of millions of values would
// publish millions of lists.
constexpr uint64_t kMaxSelectorValues = 1024;

uint32_t OwnerOf(uint32_t h) {
    zkPropValue out{};
    if (zkPropLib::GetComponentInfo(h, ZKPROP_QUERY_OWNER_LIST, nullptr, 0, &out, 1, 1) != 0)
        return kInvalidHandle;
    return out.v.h;
}

bool Contains(const value_vector& features, IValue* feature) {
    return std::find(features.begin(), features.end(), feature) != features.end();
}

// Gives a selector back the value it had before it was stepped, also when a
// step threw.
template <class Restore>
class SelectorRestoreScope {
public:
    SelectorRestoreScope(bool active, Restore restore)
        : active_(active)
        , restore_(std::move(restore)) {}
    ~SelectorRestoreScope() {
        if (!active_)
            return;
        try {
            restore_();
        } catch (...) {
            // The value may be refused now; nothing better can be done here.
        }
    }
    SelectorRestoreScope(const SelectorRestoreScope&) = delete;
    SelectorRestoreScope& operator=(const SelectorRestoreScope&) = delete;

private:
    bool active_;
    Restore restore_;
};

} // namespace

GenICamWalkStep::GenICamWalkStep(GenICamWalkPath& path, INode* node)
    : path_(path) {
    if (path_.nodes.size() >= GenICamWalkPath::kMaxDepth ||
        std::find(path_.nodes.begin(), path_.nodes.end(), node) != path_.nodes.end())
        return;
    path_.nodes.push_back(node);
    ok_ = true;
}

namespace {

void LogRefusedWalk(LogMsgWriter* writer, const char* function, INode* node) {
    writer->writeError("%s: The feature graph at %s is cyclic or nested deeper than %d levels. Skipped.\n",
                       function, node->GetName().c_str(), static_cast<int>(GenICamWalkPath::kMaxDepth));
}

} // namespace

// ---- the tree as a whole ---------------------------------------------------------

uint32_t GenICamAdapter::CreateFeatureTree(uint32_t parent, uint32_t changedMethod, bool unrolled,
                                           const NameSet& skip) {
    CreationDepthScope depth(creationDepth_);
    for (IValue* feature : rootFeatures_) {
        const std::string name = feature->GetNode()->GetName();
        std::string listName = name;
        const auto alias = categoryAliases_.find(name);
        if (alias != categoryAliases_.end() && !topLevelNames_.count(alias->second))
            listName = alias->second;
        if (skip.count(name))
            continue;
        GenICamWalkPath path;
        if (unrolled)
            CategoryUnrolled(parent, name, listName, kAnyPosition, skip, path);
        else
            CategoryTree(parent, name, changedMethod, listName, kAnyPosition, skip, path);
    }
    return parent;
}

ICategory* GenICamAdapter::CreateListFromCategoryPrecondition(const std::string& category,
                                                              value_vector& features) {
    static const char* const kFunction = "zk::GenICamAdapter::CreateListFromCategoryPrecondition";
    features.clear();
    CCategoryPtr node = FindNode(category);
    if (!node.IsValid())
        return nullptr;
    try {
        if (node->GetAccessMode() == NI)
            return nullptr;
        value_vector all;
        node->GetFeatures(all);
        if (all.empty())
            return nullptr;
        if (includeAll_)
            features = all;
        else if (RemoveFeaturesWithAccessMode(all, features, NI) == 0)
            return nullptr;
    } catch (const Ezk& e) {
        writer_->writeError("%s: %s(%d).\n", kFunction, e.getMessage().c_str(), e.getErrorCode());
        features.clear();
        return nullptr;
    } catch (const GenICam::GenericException& e) {
        writer_->writeError("%s(%d): %s\n", kFunction, __LINE__, FormatGenApiExceptionText(e).c_str());
        features.clear();
        return nullptr;
    }
    return node;
}

uint32_t GenICamAdapter::CreateCategoryList(uint32_t parent, const std::string& category,
                                            const std::string& listName, uint16_t componentId,
                                            ICategory* node) {
    const std::string name = listName.empty() ? category : listName;
    zkPropValue parentList{};
    if (zkPropLib::GetComponentInfo(parent, ZKPROP_QUERY_LIST_ID, nullptr, 0, &parentList, 1, 1) != 0)
        parentList.v.h = kInvalidHandle;
    uint32_t created = kInvalidHandle;
    if (zkPropLib::CreateList(&created, name.c_str(), 0, kListFlags, 1) != 0)
        created = kInvalidHandle;
    uint32_t h = kInvalidHandle;
    RegisterListInParent(parent, h, parentList.v.h, created, name, componentId);
    SetComponentPointerAttribute(h, static_cast<IValue*>(node));
    SetComponentInfoFromNode(h, node ? node->GetNode() : nullptr);
    return h;
}

// ---- classic layout ----------------------------------------------------------------

uint32_t GenICamAdapter::CreateListFromCategoryTree(uint32_t parent, const std::string& category,
                                                    uint32_t changedMethod, const std::string& listName,
                                                    uint16_t componentId, const NameSet& skip) {
    GenICamWalkPath path;
    return CategoryTree(parent, category, changedMethod, listName, componentId, skip, path);
}

uint32_t GenICamAdapter::CategoryTree(uint32_t parent, const std::string& category, uint32_t changedMethod,
                                      const std::string& listName, uint16_t componentId, const NameSet& skip,
                                      GenICamWalkPath& path) {
    value_vector features;
    ICategory* node = CreateListFromCategoryPrecondition(category, features);
    if (!node)
        return kInvalidHandle;
    GenICamWalkStep step(path, node->GetNode());
    if (!step.ok()) {
        LogRefusedWalk(writer_, "zk::GenICamAdapter::CreateListFromCategoryTree", node->GetNode());
        return kInvalidHandle;
    }
    const uint32_t list = CreateCategoryList(parent, category, listName, componentId, node);
    for (IValue* feature : features) {
        INode* featureNode = feature->GetNode();
        const std::string name = featureNode->GetName();
        if (skip.count(name))
            continue;
        if (featureNode->GetPrincipalInterfaceType() == intfICategory)
            CategoryTree(list, name, changedMethod, std::string(), kAnyPosition, skip, path);
        else
            CreateElement(list, featureNode, changedMethod, kAnyPosition, std::string(), true, nullptr, true);
    }
    if (GetComponentParam12(list) > 0) {
        ProcessSelectorData(list);
        return list;
    }
    RemoveComponentIfExists(list);
    return kInvalidHandle;
}

// ---- flat lists ------------------------------------------------------------------------

uint32_t GenICamAdapter::CreateListFromCategory(uint32_t parent, const std::string& category,
                                                uint32_t changedMethod, const std::string& listName,
                                                uint16_t componentId, const NameSet& skip) {
    CCategoryPtr node = FindNode(category);
    if (!node.IsValid())
        return kInvalidHandle;
    const uint32_t list = CreateCategoryList(parent, category, listName, componentId, node);
    value_vector features;
    node->GetFeatures(features);
    {
        PropertyStoreLockScope lock(creationDepth_);
        for (IValue* feature : features) {
            INode* featureNode = feature->GetNode();
            const std::string name = featureNode->GetName();
            if (skip.count(name) || createdNames_.count(name) ||
                featureNode->GetPrincipalInterfaceType() == intfICategory)
                continue;
            CreateElement(list, featureNode, changedMethod, kAnyPosition, std::string(), true, nullptr, true);
            createdNames_.insert(name);
        }
    }
    if (GetComponentParam12(list) > 0) {
        ProcessSelectorData(list);
        return list;
    }
    RemoveComponentIfExists(list);
    return kInvalidHandle;
}

uint32_t GenICamAdapter::CreateListFromStandardCategory(uint32_t parent, int standardCategory,
                                                        uint32_t changedMethod, const std::string& listName,
                                                        uint16_t componentId, const NameSet& skip) {
    for (const StandardCategory& row : GetStandardCategoryTable())
        if (row.number == standardCategory)
            return CreateListFromCategory(parent, row.name, changedMethod,
                                          listName.empty() ? row.name : listName, componentId, skip);
    return kInvalidHandle;
}

// ---- unrolled layout -----------------------------------------------------------------------

uint32_t GenICamAdapter::CreateListFromCategoryUnrolled(uint32_t parent, const std::string& category,
                                                        const std::string& listName, uint16_t componentId,
                                                        const NameSet& skip) {
    GenICamWalkPath path;
    return CategoryUnrolled(parent, category, listName, componentId, skip, path);
}

uint32_t GenICamAdapter::CategoryUnrolled(uint32_t parent, const std::string& category,
                                          const std::string& listName, uint16_t componentId,
                                          const NameSet& skip, GenICamWalkPath& path) {
    static const char* const kFunction = "zk::GenICamAdapter::CreateListFromCategoryUnrolled";
    if (skip.count(category))
        return kInvalidHandle;
    value_vector features;
    ICategory* node = CreateListFromCategoryPrecondition(category, features);
    if (!node)
        return kInvalidHandle;
    GenICamWalkStep step(path, node->GetNode());
    if (!step.ok()) {
        LogRefusedWalk(writer_, kFunction, node->GetNode());
        return kInvalidHandle;
    }
    value_vector picked;
    if (GetUnselectedFeatures(features, picked) == 0) {
        writer_->writeError("%s: Category '%s' is supported but seems to contain selected features only.\n",
                            kFunction, category.c_str());
        return kInvalidHandle;
    }
    const uint32_t list = CreateCategoryList(parent, category, listName, componentId, node);
    FeaturesUnrolled(list, picked, features, skip, path);
    return list;
}

void GenICamAdapter::CreateFeaturesUnrolled(uint32_t list, const value_vector& features,
                                            const value_vector& allFeatures, const NameSet& skip) {
    GenICamWalkPath path;
    FeaturesUnrolled(list, features, allFeatures, skip, path);
}

void GenICamAdapter::FeaturesUnrolled(uint32_t list, const value_vector& features,
                                      const value_vector& allFeatures, const NameSet& skip,
                                      GenICamWalkPath& path) {
    for (IValue* feature : features) {
        INode* node = feature->GetNode();
        const std::string name = node->GetName();
        if (skip.count(name))
            continue;
        CSelectorPtr selector = feature;
        if (selector.IsValid() && selector->IsSelector()) {
            value_vector all, inCategory, selected;
            selector->GetSelectedFeatures(all);
            for (IValue* s : all)
                if (Contains(allFeatures, s))
                    inCategory.push_back(s);
            const NameSet skipCopy = skip;
            if (RemoveSkippedFeatures(inCategory, selected, skipCopy) != 0)
                UnrollSelector(list, feature, selected, allFeatures, skip, path);
            continue;
        }
        switch (node->GetPrincipalInterfaceType()) {
        case intfICategory:
            CategoryUnrolled(list, name, std::string(), kAnyPosition, skip, path);
            break;
        case intfICommand:
            break; // commands are not published in this layout
        default:
            if (IsPublishedInValueLists(list, feature))
                CreateElement(list, node, kInvalidHandle, kAnyPosition, std::string(), true, nullptr, false);
            break;
        }
    }
}

// A feature that selectors select is created only inside the value lists of
// all of them: every selector must name one of the lists above `list`.
bool GenICamAdapter::IsPublishedInValueLists(uint32_t list, IValue* feature) {
    CSelectorPtr selected = feature;
    value_vector selecting;
    if (selected.IsValid())
        selected->GetSelectingFeatures(selecting);
    NameSet names;
    for (IValue* s : selecting)
        names.insert(s->GetNode()->GetName());
    uint32_t h = list;
    for (int step = 0; !names.empty() && step < kMaxOwnerSteps && h != kInvalidHandle && IsComponentValid(h);
         ++step) {
        names.erase(GetComponentName(h));
        h = OwnerOf(h);
    }
    return names.empty();
}

void GenICamAdapter::UnrollSelector(uint32_t list, IValue* selector, const value_vector& selected,
                                    const value_vector& allFeatures, const NameSet& skip,
                                    GenICamWalkPath& path) {
    static const char* const kFunction = "zk::GenICamAdapter::CreateFeaturesUnrolled";
    INode* node = selector->GetNode();
    GenICamWalkStep step(path, node);
    if (!step.ok()) {
        LogRefusedWalk(writer_, kFunction, node);
        return;
    }
    uint32_t selectorList = kInvalidHandle;
    CreateList(list, selectorList, node->GetName(), 0, kListFlags, kAnyPosition);
    SetComponentPointerAttribute(selectorList, selector);
    SetComponentInfoFromNode(selectorList, node);

    const EInterfaceType type = node->GetPrincipalInterfaceType();
    if (type == intfIInteger) {
        CIntegerPtr integer = node;
        if (!IsReadable(integer->GetAccessMode()))
            return;
        const bool writable = IsWritable(integer->GetAccessMode());
        const int64_t saved = integer->GetValue(false, false);
        SelectorRestoreScope restore(writable, [&] { integer->SetValue(saved, true); });
        const int64_t min = integer->GetMin(), max = integer->GetMax();
        const int64_t inc = GetIntegerIncSafe(integer);
        uint64_t count = 0;
        if (max >= min) {
            const uint64_t span = static_cast<uint64_t>(max) - static_cast<uint64_t>(min);
            const uint64_t steps = span / static_cast<uint64_t>(inc);
            count = steps >= kMaxSelectorValues ? kMaxSelectorValues + 1 : steps + 1;
        }
        if (count > kMaxSelectorValues) {
            writer_->writeWarning(
                "%s: Selector %s has more than %d values; only the first %d are published.\n", kFunction,
                node->GetName().c_str(), static_cast<int>(kMaxSelectorValues),
                static_cast<int>(kMaxSelectorValues));
            count = kMaxSelectorValues;
        }
        for (uint64_t k = 0; k < count; ++k) {
            const int64_t v =
                static_cast<int64_t>(static_cast<uint64_t>(min) + k * static_cast<uint64_t>(inc));
            uint32_t valueList = kInvalidHandle;
            CreateList(selectorList, valueList, FormatString("%lld", static_cast<long long>(v)), 0,
                       kListFlags, kAnyPosition);
            if (writable)
                integer->SetValue(v, true);
            FeaturesUnrolled(valueList, selected, allFeatures, skip, path);
        }
    } else if (type == intfIEnumeration) {
        CEnumerationPtr enumeration = node;
        if (!IsReadable(enumeration->GetAccessMode()))
            return;
        const bool writable = IsWritable(enumeration->GetAccessMode());
        const int64_t saved = enumeration->GetIntValue(false, false);
        SelectorRestoreScope restore(writable, [&] { enumeration->SetIntValue(saved, true); });
        gcstring_vector symbolics;
        enumeration->GetSymbolics(symbolics);
        if (symbolics.size() > kMaxSelectorValues) {
            writer_->writeWarning(
                "%s: Selector %s has more than %d values; only the first %d are published.\n", kFunction,
                node->GetName().c_str(), static_cast<int>(kMaxSelectorValues),
                static_cast<int>(kMaxSelectorValues));
            symbolics.resize(kMaxSelectorValues);
        }
        for (const std::string& symbolic : symbolics) {
            uint32_t valueList = kInvalidHandle;
            CreateList(selectorList, valueList, symbolic, 0, kListFlags, kAnyPosition);
            if (writable)
                enumeration->FromString(symbolic, true);
            FeaturesUnrolled(valueList, selected, allFeatures, skip, path);
        }
    } else {
        writer_->writeError("%s: Selector with an unsupported type(%d) detected. Ignored!\n", kFunction,
                            static_cast<int>(type));
    }
}

// ---- names --------------------------------------------------------------------------------

void GenICamAdapter::CollectFeatureNames(NameSet& out, ICategory* category, const NameSet& exclusion) const {
    GenICamWalkPath path;
    CollectNames(out, category, exclusion, path);
}

void GenICamAdapter::CollectNames(NameSet& out, ICategory* category, const NameSet& exclusion,
                                  GenICamWalkPath& path) const {
    if (!category)
        return;
    GenICamWalkStep step(path, category->GetNode());
    if (!step.ok()) {
        LogRefusedWalk(writer_, "zk::GenICamAdapter::CollectFeatureNames", category->GetNode());
        return;
    }
    value_vector features;
    category->GetFeatures(features);
    for (IValue* feature : features) {
        const std::string name = feature->GetNode()->GetName();
        if (exclusion.count(name))
            continue;
        if (CCategoryPtr sub = feature; sub.IsValid())
            CollectNames(out, sub, exclusion, path);
        out.insert(name);
    }
}

} // namespace zk
