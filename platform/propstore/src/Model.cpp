#include "Model.h"

namespace zkprop {

std::unique_ptr<PropData> PropData::Clone() const {
    auto copy = std::make_unique<PropData>();
    copy->nums = nums;
    copy->texts.reserve(texts.size());
    for (const Text& t : texts)
        copy->texts.push_back(CopyText(t));
    for (int i = 0; i < 4; ++i) {
        copy->limits.num[i] = limits.num[i];
        if (limits.text[i])
            copy->limits.text[i] = CopyText(limits.text[i]);
    }
    copy->limits.set = limits.set;
    copy->table.reserve(table.size());
    for (const TableEntry& e : table)
        copy->table.push_back(TableEntry{CopyText(e.text), e.value});
    return copy;
}

void PropData::Resize(int32_t kind, int64_t count) {
    const size_t n = static_cast<size_t>(count);
    if (kind == ZKPROP_KIND_TEXT) {
        const size_t old = texts.size();
        texts.resize(n);
        for (size_t i = old; i < n; ++i)
            texts[i] = MakeText();
    } else {
        nums.resize(n, zkPropSlot{});
    }
}

Attributes Attributes::Clone() const {
    Attributes a;
    if (doc)
        a.doc = CopyText(doc);
    if (text25)
        a.text25 = CopyText(text25);
    if (text31)
        a.text31 = CopyText(text31);
    if (displayName)
        a.displayName = CopyText(displayName);
    a.int40 = int40;
    a.int41 = int41;
    a.int49 = int49;
    a.int51 = int51;
    a.visibility = visibility;
    a.representation = representation;
    a.pointer = pointer;
    for (const auto& [id, value] : other) {
        OtherAttribute& o = a.other[id];
        o.kind = value.kind;
        o.value = value.value;
        if (value.text)
            o.text = CopyText(value.text);
    }
    return a;
}

void Node::CopyMetaFrom(const Node& other) {
    name = CopyText(other.name);
    flags = other.flags;
    attr = other.attr.Clone();
    changedMethod = other.changedMethod;
    callbacks = other.callbacks;
}

uint16_t List::NextFree() const {
    for (size_t i = slots.size(); i > 0; --i)
        if (slots[i - 1])
            return static_cast<uint16_t>(i);
    return 0;
}

} // namespace zkprop
