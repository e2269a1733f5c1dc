// The store's hot paths: value access by handle, text reads, method calls and
// look-ups by name, and a list of values written with one call. Each is measured on a small store (100
// components) and a large one (100,000 components) in the same run: access by handle must cost the same in
// both. The baseline is the least a thread-safe store can cost: a mutex around a vector read.
#include "propstore/PropClient.h"

#include <benchmark/benchmark.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace zk::prop;

struct Tree {
    Handle top = kInvalid;
    std::vector<Handle> properties;
    Handle method = kInvalid;
    std::string lastName;
};

int32_t Trivial(const zkPropCallContext*, zkPropValue* params, int32_t count, zkPropValue*) {
    return count > 1 ? params[1].v.i32 : 0;
}

// A tree of `n` int properties in lists of at most 1000, built once per size.
const Tree& TreeOf(int64_t n) {
    static std::map<int64_t, Tree> trees;
    auto it = trees.find(n);
    if (it != trees.end())
        return it->second;
    Tree& t = trees[n];
    t.top = CreateList(kRoot, "Bench" + std::to_string(n));
    Handle list = kInvalid;
    for (int64_t i = 0; i < n; ++i) {
        if (i % 1000 == 0)
            list = CreateList(t.top, "List" + std::to_string(i / 1000));
        t.lastName = "P" + std::to_string(i);
        t.properties.push_back(CreateProperty(list, t.lastName, ZKPROP_KIND_INT32, 7, 1, "%d ms"));
    }
    t.method = CreateMethod(list, "Trivial@ii", &Trivial, &t);
    return t;
}

Handle Middle(const Tree& t) {
    return t.properties[t.properties.size() / 2];
}

void BM_Baseline_MutexVectorRead(benchmark::State& state) {
    std::vector<int32_t> values(static_cast<size_t>(state.range(0)), 7);
    std::mutex m;
    size_t i = values.size() / 2;
    for (auto _ : state) {
        std::lock_guard<std::mutex> lock(m);
        benchmark::DoNotOptimize(values[i]);
    }
}

void BM_ReadInt(benchmark::State& state) {
    const Handle h = Middle(TreeOf(state.range(0)));
    zkPropSlot slot{};
    zkPropValueBuffer b{ZKPROP_KIND_INT32, 0, 1, &slot};
    for (auto _ : state) {
        zkPropLib_ReadValues(h, &b, 0, 1, nullptr, 0, kDriver);
        benchmark::DoNotOptimize(slot.i32);
    }
}

// A property of a derived list that shows its base's value (as the
// driver's request lists do until a request writes them).
void BM_ReadIntDerived(benchmark::State& state) {
    const Tree& t = TreeOf(state.range(0));
    static std::map<int64_t, Handle> derived;
    Handle& list = derived[state.range(0)];
    const Handle base = Middle(t) & 0xFFFF0000u; // the list holding the middle property
    if (list == kInvalid || list == 0)
        list = DeriveList(t.top, base, "Derived");
    const Handle h = (ListId(list) & 0xFFFF0000u) | (Middle(t) & 0xFFFFu);
    zkPropSlot slot{}, shown{};
    zkPropValueBuffer b{ZKPROP_KIND_INT32, 0, 1, &slot}, baseValue{ZKPROP_KIND_INT32, 0, 1, &shown};
    if (zkPropLib_ReadValues(h, &b, 0, 1, nullptr, 0, kDriver) != 0 ||
        zkPropLib_ReadValues(Middle(t), &baseValue, 0, 1, nullptr, 0, kDriver) != 0 ||
        slot.i64 != shown.i64) {
        state.SkipWithError("the derived property does not show its base's value");
        return;
    }
    for (auto _ : state) {
        zkPropLib_ReadValues(h, &b, 0, 1, nullptr, 0, kDriver);
        benchmark::DoNotOptimize(slot.i32);
    }
}

void BM_WriteInt(benchmark::State& state) {
    const Handle h = Middle(TreeOf(state.range(0)));
    zkPropSlot slot{};
    zkPropValueBuffer b{ZKPROP_KIND_INT32, 0, 1, &slot};
    int32_t v = 0;
    for (auto _ : state) {
        slot.i64 = (v++) & 1023;
        zkPropLib_WriteValues(h, &b, 0, 1, nullptr, 0, kDriver);
    }
}

// Write items for `count` properties from the middle of the tree, each of
// the kind `kindOf(i)` gives.
template <typename KindOf>
void MiddleItems(const Tree& t, zkPropWriteItem* items, size_t count, KindOf kindOf) {
    const size_t first = t.properties.size() / 2 - count / 2;
    for (size_t i = 0; i < count; ++i) {
        items[i].handle = t.properties[first + i];
        items[i].value.kind = kindOf(i);
    }
}

// Twelve values of one list written with one call, as the driver writes a
// finished request's values; the time is per value, to set against
// BM_WriteInt.
void BM_WriteValueList(benchmark::State& state) {
    const Tree& t = TreeOf(state.range(0));
    constexpr size_t kValues = 12;
    zkPropWriteItem items[kValues]{};
    MiddleItems(t, items, kValues, [](size_t) { return ZKPROP_KIND_INT32; });
    int32_t v = 0;
    for (auto _ : state) {
        for (zkPropWriteItem& item : items)
            item.value.v.i64 = (v++) & 1023;
        zkPropLib_WriteValueList(items, int32_t(kValues), nullptr, kDriver);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kValues));
    state.counters["per_value_ns"] =
        benchmark::Counter(double(state.iterations()) * double(kValues),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Twenty values written with one call, as the driver's worker writes a
// finished request's information and the statistics per image: half of them
// change every time, the others are written with the value they have. The
// time is per list.
void BM_WriteValueList20(benchmark::State& state) {
    const Tree& t = TreeOf(state.range(0));
    constexpr size_t kValues = 20;
    zkPropWriteItem items[kValues]{};
    MiddleItems(t, items, kValues,
                [](size_t i) { return i % 4 == 3 ? ZKPROP_KIND_INT64 : ZKPROP_KIND_INT32; });
    for (size_t i = 0; i < kValues; ++i)
        items[i].value.v.i64 = int64_t(i);
    int32_t v = 0;
    for (auto _ : state) {
        v = (v + 1) & 1023;
        for (size_t i = 0; i < kValues; i += 2)
            items[i].value.v.i64 = v;
        zkPropLib_WriteValueList(items, int32_t(kValues), nullptr, kDriver);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kValues));
}

void BM_ReadAsText(benchmark::State& state) {
    const Handle h = Middle(TreeOf(state.range(0)));
    char buffer[64];
    for (auto _ : state) {
        uint64_t size = sizeof(buffer);
        zkPropLib_ReadValueAsText(h, nullptr, buffer, &size, 0, kDriver);
        benchmark::DoNotOptimize(buffer[0]);
    }
}

void BM_CallMethod(benchmark::State& state) {
    const Handle m = TreeOf(state.range(0)).method;
    zkPropValue arg = Int(5);
    zkPropSlot result{};
    for (auto _ : state) {
        zkPropLib_CallMethod(m, &arg, 1, &result, kDriver);
        benchmark::DoNotOptimize(result.i32);
    }
}

// The whole tree is searched for the last property created.
void BM_SearchByName(benchmark::State& state) {
    const Tree& t = TreeOf(state.range(0));
    const Handle top = ListId(t.top);
    for (auto _ : state) {
        Handle found = kInvalid;
        zkPropLib_SearchComponent(&found, top, t.lastName.c_str(), 0, -1, kDriver);
        benchmark::DoNotOptimize(found);
    }
}

BENCHMARK(BM_Baseline_MutexVectorRead)->Arg(100)->Arg(100000);
BENCHMARK(BM_ReadInt)->Arg(100)->Arg(100000);
BENCHMARK(BM_ReadIntDerived)->Arg(100)->Arg(100000);
BENCHMARK(BM_WriteInt)->Arg(100)->Arg(100000);
BENCHMARK(BM_WriteValueList)->Arg(100)->Arg(100000);
BENCHMARK(BM_WriteValueList20)->Arg(100)->Arg(100000);
BENCHMARK(BM_ReadAsText)->Arg(100)->Arg(100000);
BENCHMARK(BM_CallMethod)->Arg(100)->Arg(100000);
BENCHMARK(BM_SearchByName)->Arg(100)->Arg(100000);

} // namespace
