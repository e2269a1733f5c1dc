// GenICam adapter speed, each beside its baseline measured in the same run.
//
// Tree: building the classic property tree of the largest real description
// file over memory (adapter, node map and every property), against loading
// the node map alone.
// Access: reading a mirrored property whose node did not change (the store
// answers alone) and one whose node changed (the store calls the adapter,
// which renews value, flags, limits and table from the node), and writing one
// (compare, node write), against the same done directly on the node; after a
// node change both the bare value read and the read of everything the mirror
// renews serve as baselines.
#include <benchmark/benchmark.h>

#include <dirent.h>

#include <cstring>
#include <stdexcept>
#include <unordered_map>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "genapi/GenApi.h"
#include "genapi/MemoryPort.h"
#include "propstore/PropClient.h"
#include "zkGenTL/Consumer/GenICamAdapterRemoteDevice.h"

namespace {

namespace prop = zk::prop;
using namespace GenApi;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The largest file of the real cameras' files.
const std::string& LargestFile() {
    static const std::string text = [] {
        std::string best;
        if (DIR* dir = opendir(ZK_GENICAM_XML_DIR)) {
            while (dirent* entry = readdir(dir)) {
                const std::string name = entry->d_name;
                if (name.size() > 4 && name.substr(name.size() - 4) == ".xml") {
                    std::string text = ReadFile(std::string(ZK_GENICAM_XML_DIR) + "/" + name);
                    if (text.size() > best.size())
                        best = std::move(text);
                }
            }
            closedir(dir);
        }
        return best;
    }();
    return text;
}

// Memory that reads as all ones wherever nothing was written: the presence
// bits of a camera's features are set, so its whole tree is published.
class OnesPort : public IPort {
public:
    void Read(void* buffer, int64_t address, int64_t length) override {
        auto* out = static_cast<uint8_t*>(buffer);
        std::memset(out, 0xFF, static_cast<size_t>(length));
        for (int64_t i = 0; i < length; ++i) {
            const auto it = written_.find(address + i);
            if (it != written_.end())
                out[i] = it->second;
        }
    }
    void Write(const void* buffer, int64_t address, int64_t length) override {
        const auto* in = static_cast<const uint8_t*>(buffer);
        for (int64_t i = 0; i < length; ++i)
            written_[address + i] = in[i];
    }
    EAccessMode GetAccessMode() const override { return RW; }

private:
    std::unordered_map<int64_t, uint8_t> written_;
};

// A readable and writable integer with room for two values, the value
// inside its range, and mirrored as a readable property.
bool Usable(const CIntegerPtr& node) {
    try {
        if (!node.IsValid() || !IsReadable(node) || !IsWritable(node))
            return false;
        const int64_t min = node->GetMin(), max = node->GetMax(), inc = node->GetInc(), v = node->GetValue();
        return inc > 0 && max - min >= inc && v >= min && v <= max && node->GetListOfValidValues().empty();
    } catch (const GenICam::GenericException&) {
        return false;
    }
}

void BM_Tree_LoadNodeMapOnly(benchmark::State& state) {
    const std::string& text = LargestFile();
    for (auto _ : state) {
        CNodeMapFactory factory(ContentType_Xml, text.data(), text.size(), CacheUsage_Ignore);
        std::unique_ptr<INodeMap> map(factory.CreateNodeMap("Device"));
        benchmark::DoNotOptimize(map.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Tree_LoadNodeMapOnly)->Unit(benchmark::kMillisecond);

void BM_Tree_AdapterAndClassicTree(benchmark::State& state) {
    const std::string& text = LargestFile();
    const uint32_t root = prop::CreateList(prop::kRoot, "BenchTree");
    uint64_t elements = 0;
    for (auto _ : state) {
        OnesPort port;
        zk::GenICamAdapterRemoteDevice adapter(text, false, nullptr, &port, "");
        const uint32_t list = prop::CreateList(root, "Device");
        const uint32_t method = prop::CreateMethod(list, "GenICamPropertyChangedStub@ii",
                                                   &zk::GenICamAdapter::PropertyChangedEntry, &adapter);
        adapter.CreateFeatureTree(list, method, false, {});
        elements = adapter.GetCreatedElementCount();
        prop::Remove(list);
    }
    prop::Remove(root);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["elements"] = static_cast<double>(elements);
}
BENCHMARK(BM_Tree_AdapterAndClassicTree)->Unit(benchmark::kMillisecond);

// One adapter over the largest file with its tree, shared by the access runs.
struct Mirror {
    Mirror()
        : adapter(LargestFile(), false, nullptr, &port, "") {
        root = prop::CreateList(prop::kRoot, "BenchAccess");
        const uint32_t method = prop::CreateMethod(root, "GenICamPropertyChangedStub@ii",
                                                   &zk::GenICamAdapter::PropertyChangedEntry, &adapter);
        adapter.CreateFeatureTree(root, method, false, {});
        NodeList_t nodes;
        adapter.GetNodeMap()._GetNodes(nodes);
        for (INode* candidate : nodes) {
            const uint32_t h = prop::Find(root, candidate->GetName());
            if (h != prop::kInvalid && Usable(CIntegerPtr(candidate))) {
                width = h;
                node = candidate;
                break;
            }
        }
        if (!node.IsValid())
            throw std::runtime_error("no usable integer feature");
    }
    OnesPort port;
    zk::GenICamAdapterRemoteDevice adapter;
    uint32_t root = prop::kInvalid;
    uint32_t width = prop::kInvalid; // the mirrored property of `node`
    CIntegerPtr node;
};

Mirror& Shared() {
    static Mirror mirror;
    return mirror;
}

void BM_Read_Cached_Direct(benchmark::State& state) {
    Mirror& m = Shared();
    for (auto _ : state)
        benchmark::DoNotOptimize(m.node->GetValue());
}
BENCHMARK(BM_Read_Cached_Direct);

void BM_Read_Cached_Mirrored(benchmark::State& state) {
    Mirror& m = Shared();
    for (auto _ : state)
        benchmark::DoNotOptimize(prop::ReadInt64(m.width));
}
BENCHMARK(BM_Read_Cached_Mirrored);

void BM_Read_AfterNodeChange_Direct(benchmark::State& state) {
    Mirror& m = Shared();
    for (auto _ : state) {
        m.node->GetNode()->InvalidateNode();
        benchmark::DoNotOptimize(m.node->GetValue());
    }
}
BENCHMARK(BM_Read_AfterNodeChange_Direct);

// What the mirror fetches after a node change: value, access mode, limits
// and valid values (the property's information goes stale with its value).
void BM_Read_AfterNodeChange_DirectWithLimits(benchmark::State& state) {
    Mirror& m = Shared();
    for (auto _ : state) {
        m.node->GetNode()->InvalidateNode();
        benchmark::DoNotOptimize(m.node->GetAccessMode());
        benchmark::DoNotOptimize(m.node->GetMin());
        benchmark::DoNotOptimize(m.node->GetMax());
        benchmark::DoNotOptimize(m.node->GetInc());
        benchmark::DoNotOptimize(m.node->GetListOfValidValues());
        benchmark::DoNotOptimize(m.node->GetValue());
    }
}
BENCHMARK(BM_Read_AfterNodeChange_DirectWithLimits);

void BM_Read_AfterNodeChange_Mirrored(benchmark::State& state) {
    Mirror& m = Shared();
    for (auto _ : state) {
        m.node->GetNode()->InvalidateNode(); // the node callback marks the property
        benchmark::DoNotOptimize(prop::ReadInt64(m.width));
    }
}
BENCHMARK(BM_Read_AfterNodeChange_Mirrored);

void BM_Write_Direct(benchmark::State& state) {
    Mirror& m = Shared();
    const int64_t a = m.node->GetMin(), b = a + m.node->GetInc();
    bool flip = false;
    for (auto _ : state) {
        m.node->SetValue((flip = !flip) ? b : a);
    }
}
BENCHMARK(BM_Write_Direct);

void BM_Write_Mirrored(benchmark::State& state) {
    Mirror& m = Shared();
    const int64_t a = m.node->GetMin(), b = a + m.node->GetInc();
    bool flip = false;
    for (auto _ : state)
        prop::WriteInt64(m.width, (flip = !flip) ? b : a);
}
BENCHMARK(BM_Write_Mirrored);

} // namespace
