// A stored setting in memory, and its XML text (format in README.md).
#pragma once

#include "propstore/zkPropHandling.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zkprop {

struct StoredAttr {
    int32_t id = 0;
    int32_t kind = 0;
    int64_t number = 0;
    std::string text;
};

struct StoredValue {
    int32_t index = 0;
    zkPropSlot num{};
    std::string text;
};

struct StoredNode {
    bool isList = false;
    std::string name;
    int32_t position = -1; // -1: none given
    uint32_t flags = 0;
    std::vector<StoredAttr> attrs;
    // Lists.
    int32_t id = -1;
    int32_t base = -1; // id of the stored list it is derived from
    std::vector<std::unique_ptr<StoredNode>> children;
    // Properties.
    int32_t kind = 0;
    int64_t count = 1;
    std::string format;
    bool inherited = false;
    std::vector<StoredValue> values; // indices 0.. and the written limits -1..-4
    std::vector<std::pair<std::string, zkPropSlot>> table;

    const StoredAttr* Attr(int32_t attrId) const {
        for (const StoredAttr& a : attrs)
            if (a.id == attrId)
                return &a;
        return nullptr;
    }
};

constexpr size_t kMaxSettingBytes = size_t(64) << 20;
constexpr int kMaxSettingDepth = 256;

std::string WriteSettingXml(const StoredNode& root);

// Parses and checks a whole setting; -2035 with a last-error text when the
// text is not a setting of this store.
int32_t ReadSettingXml(const std::string& text, StoredNode& root);

} // namespace zkprop
