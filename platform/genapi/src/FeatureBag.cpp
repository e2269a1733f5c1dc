#include "genapi/Persistence.h"

#include <algorithm>
#include <queue>
#include <unordered_map>
#include <unordered_set>

#include "EnumEntryNode.h"
#include "EnumerationNode.h"
#include "Node.h"
#include "NodeMap.h"
#include "genapi/GCException.h"
#include "genapi/IInteger.h"
#include "genapi/Synch.h"

namespace GenApi_3_1 {

using detail::CNodeImpl;
using detail::CNodeMapImpl;
using detail::EdgeKind;
using detail::NodeKind;
using GenICam::GenericException;

namespace {

// Selectors with more values than this are stored at their current value only.
constexpr int64_t kMaxSelectorValues = 1024;
constexpr size_t kMaxCombinations = 65536;
// Loading retries what failed while later writes still make progress.
constexpr int kLoadPasses = 4;

CNodeMapImpl& EngineOf(INodeMap* map) {
    CNodeMapImpl* engine = detail::Engine(map);
    if (!engine)
        throw INVALID_ARGUMENT_EXCEPTION("The feature bag is given no node map of this engine");
    return *engine;
}

bool HoldsSettings(NodeKind kind) {
    switch (kind) {
    case NodeKind::Integer:
    case NodeKind::IntReg:
    case NodeKind::MaskedIntReg:
    case NodeKind::StructEntry:
    case NodeKind::Boolean:
    case NodeKind::Enumeration:
    case NodeKind::Float:
    case NodeKind::FloatReg:
    case NodeKind::String:
    case NodeKind::StringReg:
    case NodeKind::Register:
    case NodeKind::Converter:
    case NodeKind::IntConverter:
        return true;
    default:
        return false;
    }
}

bool ReadWrite(CNodeImpl& node) {
    EAccessMode mode = node.Access();
    return IsReadable(mode) && IsWritable(mode);
}

// The candidates ordered so that a feature comes after the features its
// value, limits and access mode depend on; ties and cycles keep file order.
std::vector<CNodeImpl*> DependencyOrder(const std::vector<CNodeImpl*>& candidates) {
    std::unordered_map<const CNodeImpl*, size_t> position;
    for (size_t i = 0; i < candidates.size(); ++i)
        position.emplace(candidates[i], i);
    std::vector<std::vector<size_t>> after(candidates.size());
    std::vector<size_t> before(candidates.size(), 0);
    for (size_t i = 0; i < candidates.size(); ++i) {
        std::unordered_set<const CNodeImpl*> seen{candidates[i]};
        std::vector<const CNodeImpl*> stack{candidates[i]};
        while (!stack.empty()) {
            const CNodeImpl* node = stack.back();
            stack.pop_back();
            for (const auto& [edge, target] : node->m_Links) {
                if (edge != EdgeKind::Value && edge != EdgeKind::Range && edge != EdgeKind::Access)
                    continue;
                if (!seen.insert(target).second)
                    continue;
                auto it = position.find(target);
                if (it != position.end()) {
                    after[it->second].push_back(i);
                    ++before[i];
                } else {
                    stack.push_back(target);
                }
            }
        }
    }
    std::priority_queue<size_t, std::vector<size_t>, std::greater<size_t>> ready;
    for (size_t i = 0; i < candidates.size(); ++i)
        if (before[i] == 0)
            ready.push(i);
    std::vector<bool> done(candidates.size(), false);
    std::vector<CNodeImpl*> order;
    size_t next = 0; // the earliest candidate not yet placed, to break a cycle
    while (order.size() < candidates.size()) {
        if (ready.empty()) {
            while (done[next])
                ++next;
            ready.push(next);
            before[next] = 0;
        }
        size_t i = ready.top();
        ready.pop();
        if (done[i])
            continue;
        done[i] = true;
        order.push_back(candidates[i]);
        for (size_t j : after[i])
            if (!done[j] && before[j] > 0 && --before[j] == 0)
                ready.push(j);
    }
    return order;
}

// The selectors that address a feature, outermost first.
void CollectSelectors(CNodeImpl& node, std::vector<CNodeImpl*>& selectors, int depth = 0) {
    if (depth > 8)
        return;
    for (CNodeImpl* selector : node.m_Selecting) {
        if (std::find(selectors.begin(), selectors.end(), selector) != selectors.end())
            continue;
        CollectSelectors(*selector, selectors, depth + 1);
        if (std::find(selectors.begin(), selectors.end(), selector) == selectors.end())
            selectors.push_back(selector);
    }
}

std::string Text(CNodeImpl& node) {
    return dynamic_cast<IValue&>(node).ToString(false, false);
}

// The values to step a selector through, as text.
std::vector<std::string> SelectorValues(CNodeImpl& selector) {
    std::vector<std::string> values;
    if (auto* enumeration = dynamic_cast<detail::CEnumerationNode*>(&selector)) {
        for (detail::CEnumEntryNode* entry : enumeration->Entries())
            if (IsAvailable(entry->Access()))
                values.push_back(entry->m_Symbolic);
        return values;
    }
    if (auto* integer = dynamic_cast<IInteger*>(&selector)) {
        int64_t min = integer->GetMin(), max = integer->GetMax(), inc = integer->GetInc();
        if (inc > 0 && max >= min &&
            (static_cast<uint64_t>(max) - static_cast<uint64_t>(min)) / static_cast<uint64_t>(inc) <
                static_cast<uint64_t>(kMaxSelectorValues)) {
            for (int64_t v = min; v <= max; v += inc) {
                values.push_back(std::to_string(v));
                if (v > max - inc)
                    break;
            }
            return values;
        }
    }
    values.push_back(Text(selector));
    return values;
}

std::string Describe(const CFeatureBag::Entry& entry) {
    std::string text = entry.feature;
    if (!entry.selectors.empty()) {
        text += " {";
        for (size_t i = 0; i < entry.selectors.size(); ++i)
            text += (i ? " " : "") + entry.selectors[i].first + "=" + entry.selectors[i].second;
        text += "}";
    }
    return text;
}

} // namespace

CFeatureBag::CFeatureBag(const gcstring& BagName)
    : m_Name(BagName) {}

int64_t CFeatureBag::StoreToBag(INodeMap* pNodeMap, const int MaxNumPersistScriptEntries,
                                gcstring_vector* pFeatureFilter) {
    CNodeMapImpl& map = EngineOf(pNodeMap);
    GenICam::AutoLock lock(map.MapLock());
    m_Entries.clear();
    auto full = [&] {
        return MaxNumPersistScriptEntries >= 0 &&
               m_Entries.size() >= static_cast<size_t>(MaxNumPersistScriptEntries);
    };

    std::vector<CNodeImpl*> candidates;
    for (const auto& owned : map.Nodes()) {
        CNodeImpl* node = owned.get();
        if (!node->m_Streamable || !HoldsSettings(node->Kind()) || node->Name().empty() ||
            map.Find(node->Name()) != node)
            continue;
        if (pFeatureFilter &&
            std::find(pFeatureFilter->begin(), pFeatureFilter->end(), node->Name()) == pFeatureFilter->end())
            continue;
        candidates.push_back(node);
    }
    std::vector<CNodeImpl*> order = DependencyOrder(candidates);

    // Plain features first, then the selected ones grouped by their selectors,
    // the selectors' own values last: they leave the selectors as they were.
    std::vector<CNodeImpl*> plain, selectorsLast;
    std::vector<std::pair<std::vector<CNodeImpl*>, std::vector<CNodeImpl*>>> groups;
    for (CNodeImpl* node : order) {
        std::vector<CNodeImpl*> selectors;
        CollectSelectors(*node, selectors);
        if (node->IsSelector())
            selectorsLast.push_back(node);
        else if (selectors.empty())
            plain.push_back(node);
        else {
            auto group = std::find_if(groups.begin(), groups.end(),
                                      [&](const auto& g) { return g.first == selectors; });
            if (group == groups.end())
                groups.emplace_back(selectors, std::vector<CNodeImpl*>{node});
            else
                group->second.push_back(node);
        }
    }

    auto store = [&](CNodeImpl& node, const std::vector<std::pair<gcstring, gcstring>>& selection) {
        if (full())
            return;
        try {
            if (ReadWrite(node))
                m_Entries.push_back({node.Name(), selection, Text(node)});
        } catch (const GenericException&) {
            // A value the node cannot show (no entry of its enumeration, a
            // formula that fails) cannot be restored either.
        }
    };
    for (CNodeImpl* node : plain)
        store(*node, {});

    for (const auto& [selectors, features] : groups) {
        std::vector<std::string> saved;
        std::vector<std::vector<std::string>> values;
        size_t combinations = 1;
        bool usable = true;
        for (CNodeImpl* selector : selectors) {
            try {
                if (!ReadWrite(*selector)) {
                    usable = false;
                    break;
                }
                saved.push_back(Text(*selector));
                values.push_back(SelectorValues(*selector));
                combinations *= std::max<size_t>(values.back().size(), 1);
            } catch (const GenericException&) {
                usable = false;
                break;
            }
        }
        if (!usable || combinations > kMaxCombinations) {
            // Selectors that cannot be stepped: the features at the current selection.
            std::vector<std::pair<gcstring, gcstring>> current;
            for (size_t i = 0; i < saved.size(); ++i)
                current.emplace_back(selectors[i]->Name(), saved[i]);
            for (CNodeImpl* node : features)
                store(*node, usable ? current : std::vector<std::pair<gcstring, gcstring>>{});
            continue;
        }
        std::vector<size_t> digit(selectors.size(), 0);
        for (size_t n = 0; n < combinations && !full(); ++n) {
            std::vector<std::pair<gcstring, gcstring>> selection;
            bool selected = true;
            for (size_t i = 0; i < selectors.size() && selected; ++i) {
                try {
                    dynamic_cast<IValue&>(*selectors[i]).FromString(values[i][digit[i]], true);
                    selection.emplace_back(selectors[i]->Name(), Text(*selectors[i]));
                } catch (const GenericException&) {
                    selected = false;
                }
            }
            if (selected)
                for (CNodeImpl* node : features)
                    store(*node, selection);
            for (size_t i = selectors.size(); i-- > 0;) {
                if (++digit[i] < values[i].size())
                    break;
                digit[i] = 0;
            }
        }
        for (size_t i = 0; i < selectors.size(); ++i) {
            try {
                dynamic_cast<IValue&>(*selectors[i]).FromString(saved[i], false);
            } catch (const GenericException&) {
            }
        }
    }
    for (CNodeImpl* node : selectorsLast)
        store(*node, {});
    return static_cast<int64_t>(m_Entries.size());
}

bool CFeatureBag::LoadFromBag(INodeMap* pNodeMap, bool Verify, gcstring_vector* pErrorList) const {
    CNodeMapImpl& map = EngineOf(pNodeMap);
    GenICam::AutoLock lock(map.MapLock());
    std::vector<std::string> errors(m_Entries.size());
    std::vector<bool> written(m_Entries.size(), false), permanent(m_Entries.size(), false);

    auto select = [&](const Entry& entry) {
        for (const auto& [name, value] : entry.selectors) {
            CNodeImpl* selector = map.Find(name);
            auto* text = dynamic_cast<IValue*>(selector);
            if (!text)
                return std::string("selector '") + name + "' does not exist";
            text->FromString(value, true);
        }
        return std::string();
    };
    auto apply = [&](size_t i) {
        const Entry& entry = m_Entries[i];
        auto* value = dynamic_cast<IValue*>(map.Find(entry.feature));
        if (!value) {
            errors[i] = "the feature does not exist";
            permanent[i] = true;
            return;
        }
        try {
            std::string missing = select(entry);
            if (!missing.empty()) {
                errors[i] = missing;
                permanent[i] = true;
                return;
            }
            value->FromString(entry.value, true);
            written[i] = true;
            errors[i].clear();
        } catch (const GenericException& e) {
            errors[i] = e.GetDescription();
        }
    };

    for (int pass = 0; pass < kLoadPasses; ++pass) {
        bool progress = false;
        for (size_t i = 0; i < m_Entries.size(); ++i) {
            if (written[i] || permanent[i])
                continue;
            apply(i);
            progress = progress || written[i];
        }
        if (!progress)
            break;
    }

    // A selector's own entry is what the selector ends at; writing and
    // verifying the selected entries moved it, so those entries come last.
    auto ownSelectorEntry = [&](size_t i) {
        CNodeImpl* node = map.Find(m_Entries[i].feature);
        return node && node->IsSelector() && m_Entries[i].selectors.empty();
    };
    auto verify = [&](size_t i) {
        const Entry& entry = m_Entries[i];
        try {
            select(entry);
            std::string now = dynamic_cast<IValue&>(*map.Find(entry.feature)).ToString(true, true);
            if (now != entry.value)
                errors[i] = "written '" + entry.value + "', reads '" + now + "'";
        } catch (const GenericException& e) {
            errors[i] = e.GetDescription();
        }
    };
    if (Verify)
        for (size_t i = 0; i < m_Entries.size(); ++i)
            if (written[i] && !ownSelectorEntry(i))
                verify(i);
    for (size_t i = 0; i < m_Entries.size(); ++i) {
        if (!written[i] || !ownSelectorEntry(i))
            continue;
        try {
            dynamic_cast<IValue&>(*map.Find(m_Entries[i].feature)).FromString(m_Entries[i].value, true);
            if (Verify)
                verify(i);
        } catch (const GenericException& e) {
            errors[i] = e.GetDescription();
        }
    }

    bool ok = true;
    for (size_t i = 0; i < m_Entries.size(); ++i) {
        if (errors[i].empty())
            continue;
        ok = false;
        if (pErrorList)
            pErrorList->push_back(Describe(m_Entries[i]) + ": " + errors[i]);
    }
    return ok;
}

} // namespace GenApi_3_1
