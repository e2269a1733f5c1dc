#include <string>

#include "CommandWait.h"
#include "genapi/GCException.h"
#include "genapi/INodeMap.h"
#include "genapi/Persistence.h"
#include "genapi/Pointer.h"

namespace GenApi_3_1 {

using GenICam::GenericException;

namespace {

// The features of one kind of set: the selector, the load and the save command.
struct SetKind {
    const char* prefix;
    const char* selector;
    const char* load;
    const char* save;
};

const SetKind kUserSets{"UserSet.", "UserSetSelector", "UserSetLoad", "UserSetSave"};
const SetKind kSequencerSets{"SequencerSet.", "SequencerSetSelector", "SequencerSetLoad", "SequencerSetSave"};

// The values of a set selector as text; "Default" is the factory set, which
// cannot be saved to and is not bagged.
std::vector<std::string> SetNames(INodeMap& map, const SetKind& kind) {
    std::vector<std::string> names;
    CEnumerationPtr enumeration = map.GetNode(kind.selector);
    if (enumeration.IsValid()) {
        if (!IsWritable(enumeration))
            return names;
        StringList_t symbolics;
        enumeration->GetSymbolics(symbolics);
        for (const auto& symbolic : symbolics)
            if (symbolic != "Default")
                names.push_back(symbolic);
        return names;
    }
    CIntegerPtr integer = map.GetNode(kind.selector);
    if (integer.IsValid() && IsWritable(integer)) {
        int64_t min = integer->GetMin(), max = integer->GetMax(), inc = integer->GetInc();
        for (int64_t v = min; inc > 0 && v <= max && names.size() < 1024; v += inc)
            names.push_back(std::to_string(v));
    }
    return names;
}

void Select(INodeMap& map, const SetKind& kind, const std::string& name) {
    CValuePtr selector = map.GetNode(kind.selector);
    if (!selector.IsValid())
        throw ACCESS_EXCEPTION("The device has no %s", kind.selector);
    selector->FromString(name, true);
}

void Run(INodeMap& map, const char* commandName, uint32_t timeoutMs) {
    CCommandPtr command = map.GetNode(commandName);
    if (!command.IsValid() || !IsWritable(command))
        throw ACCESS_EXCEPTION("The device's %s cannot be executed", commandName);
    detail::ExecuteAndWait(*command, timeoutMs, commandName);
}

std::string Current(INodeMap& map, const SetKind& kind) {
    CValuePtr selector = map.GetNode(kind.selector);
    return selector.IsValid() && IsReadable(selector) ? selector->ToString() : std::string();
}

} // namespace

size_t CFeatureBagger::Bag(INodeMap* pNodeMap, bool BagCurrentSettings, bool BagAllUserSets,
                           bool BagAllSequencerSets, int MaxNumPersistSkriptEntries) {
    if (!pNodeMap)
        throw INVALID_ARGUMENT_EXCEPTION("No node map to bag");
    INodeMap& map = *pNodeMap;
    m_Bags.clear();
    // Loading a set replaces the device's state: keep it to restore afterwards.
    CFeatureBag current("All");
    current.StoreToBag(pNodeMap, MaxNumPersistSkriptEntries);
    if (BagCurrentSettings)
        m_Bags.push_back(current);

    bool loaded = false;
    for (const SetKind* kind : {&kUserSets, &kSequencerSets}) {
        if ((kind == &kUserSets && !BagAllUserSets) || (kind == &kSequencerSets && !BagAllSequencerSets))
            continue;
        CCommandPtr load = map.GetNode(kind->load);
        if (!load.IsValid() || !IsWritable(load))
            continue;
        std::string selected = Current(map, *kind);
        for (const std::string& name : SetNames(map, *kind)) {
            Select(map, *kind, name);
            Run(map, kind->load, m_TimeoutMs);
            loaded = true;
            CFeatureBag bag(kind->prefix + name);
            bag.StoreToBag(pNodeMap, MaxNumPersistSkriptEntries);
            m_Bags.push_back(std::move(bag));
        }
        if (!selected.empty())
            Select(map, *kind, selected);
    }
    if (loaded)
        current.LoadFromBag(pNodeMap, false, nullptr);
    return m_Bags.size();
}

bool CFeatureBagger::UnBag(INodeMap* pNodeMap, bool Verify, gcstring_vector* pErrorList) {
    if (!pNodeMap)
        throw INVALID_ARGUMENT_EXCEPTION("No node map to restore");
    INodeMap& map = *pNodeMap;
    bool ok = true;
    auto report = [&](const CFeatureBag& bag, const std::string& error) {
        ok = false;
        if (pErrorList)
            pErrorList->push_back("[" + bag.GetBagName() + "] " + error);
    };
    const CFeatureBag* current = nullptr;
    for (const CFeatureBag& bag : m_Bags) {
        const SetKind* kind = nullptr;
        for (const SetKind* k : {&kUserSets, &kSequencerSets})
            if (bag.GetBagName().compare(0, std::string(k->prefix).size(), k->prefix) == 0)
                kind = k;
        if (!kind) {
            current = &bag; // the device's own state goes last
            continue;
        }
        try {
            Select(map, *kind, bag.GetBagName().substr(std::string(kind->prefix).size()));
            gcstring_vector errors;
            if (!bag.LoadFromBag(pNodeMap, Verify, &errors))
                for (const auto& error : errors)
                    report(bag, error);
            Select(map, *kind, bag.GetBagName().substr(std::string(kind->prefix).size()));
            Run(map, kind->save, m_TimeoutMs);
        } catch (const GenericException& e) {
            report(bag, e.GetDescription());
        }
    }
    if (current) {
        gcstring_vector errors;
        if (!current->LoadFromBag(pNodeMap, Verify, &errors))
            for (const auto& error : errors)
                report(*current, error);
    }
    return ok;
}

} // namespace GenApi_3_1
