#include "host/Paths.h"

#include "StoreErrors.h"

namespace zkhost {
namespace prop = zk::prop;

namespace {

constexpr int32_t kSearchAny = 0;
constexpr int32_t kSearchLists = 12;

// The direct child of `list` named `name` (a list unless `any`), or invalid.
Handle FindChild(Handle list, const std::string& name, bool any) {
    return prop::Find(list, name, 1, any ? kSearchAny : kSearchLists);
}

// Follows names[index..] from `list` through direct children.
Handle FollowPath(Handle list, const std::vector<std::string>& names, size_t index) {
    Handle h = list;
    for (size_t i = index; i < names.size() && h != kInvalidHandle; ++i)
        h = FindChild(h, names[i], i + 1 == names.size());
    return h;
}

// The first list below `list` named names[0] from which the rest of the path
// leads somewhere, in the store's search order: the list's own components
// first, then its sublists in position order. Trying every list of that name
// lets "Camera/Gain" find the "Camera" that has a "Gain".
Handle SearchPath(Handle list, const std::vector<std::string>& names, int depth) {
    if (depth > 1024)
        return kInvalidHandle;
    const Handle first = FindChild(list, names[0], false);
    if (first != kInvalidHandle) {
        const Handle found = FollowPath(first, names, 1);
        if (found != kInvalidHandle)
            return found;
    }
    for (const Handle child : prop::Children(list)) {
        if (child == first || !prop::IsList(child))
            continue;
        const Handle found = SearchPath(child, names, depth + 1);
        if (found != kInvalidHandle)
            return found;
    }
    return kInvalidHandle;
}

} // namespace

std::vector<std::string> SplitPath(const std::string& path) {
    std::vector<std::string> names;
    size_t begin = 0;
    while (true) {
        const size_t end = path.find('/', begin);
        names.push_back(path.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
        if (names.back().empty())
            throw Error(path.empty() ? std::string("an empty name names no feature")
                                     : "'" + path + "' is not a valid path: it holds an empty name");
        if (end == std::string::npos)
            return names;
        begin = end + 1;
    }
}

Handle FindComponent(Handle start, const std::string& path) {
    const std::vector<std::string> names = SplitPath(path);
    try {
        if (names.size() == 1)
            return prop::Find(start, names[0], -1, kSearchAny);
        return SearchPath(start, names, 0);
    } catch (const prop::Error& e) {
        ThrowStoreError("cannot look up '" + path + "'", e);
    }
}

std::string PathOf(Handle start, Handle component) {
    try {
        const Handle stop = prop::ListId(start);
        std::string path = prop::Name(component);
        // The owner of a list that was never inserted is its own list id,
        // whose owner is itself again: the walk stops there.
        Handle current = component;
        for (int level = 0; level < 1024; ++level) {
            const Handle owner = prop::Owner(current);
            if (owner == prop::kRoot || owner == current)
                break;
            if (prop::ListId(owner) == stop)
                return path;
            path = prop::Name(owner) + "/" + path;
            current = owner;
        }
        return prop::Name(component);
    } catch (const prop::Error& e) {
        ThrowStoreError("cannot read the path of a component", e);
    }
}

ComponentType TypeOf(Handle component) {
    try {
        const int32_t type = prop::Type(component);
        if (type == ZKPROP_TYPE_LIST)
            return ComponentType::List;
        if (type == ZKPROP_TYPE_METHOD)
            return ComponentType::Method;
        if ((type & ZKPROP_TYPE_PROPERTY) != 0)
            return ComponentType::Property;
        return ComponentType::Other;
    } catch (const prop::Error& e) {
        ThrowStoreError("cannot read the type of a component", e);
    }
}

} // namespace zkhost
