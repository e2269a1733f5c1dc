// GenApi engine speed.
//
// Loading: every real camera's description file (bytes per second, which
// stays flat when the cost grows linearly with the size), and generated files
// of 1000 to 16000 features (features per second, likewise; the largest ones
// no longer fit the processor's caches).
// Reading and writing: cached and uncached integer reads, an enumeration
// read, writes through formulas, each beside its baseline measured in the
// same run (a bare port read, a bare locked load). A cached read costs the
// same in a small and in the largest node map.
#include <benchmark/benchmark.h>

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "genapi/ChunkAdapter.h"
#include "genapi/GenApi.h"
#include "genapi/MemoryPort.h"

namespace {

using namespace GenApi;

// A file that can't be opened gives an empty string and no error. Binary mode keeps the length
// equal to the bytes on disk, which the throughput figures rely on.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The directory is scanned once, on the first call, and the reference stays valid for the rest of
// the run. A directory that can't be opened gives an empty list.
const std::vector<std::string>& RealFiles() {
    static std::vector<std::string> files = [] {
        std::vector<std::string> names;
        if (DIR* dir = opendir(ZK_GENICAM_XML_DIR)) {
            while (dirent* entry = readdir(dir)) {
                std::string name = entry->d_name;
                // The length test must come first: for a name such as "." the unsigned size() - 4
                // would wrap and substr would throw. A file named just ".xml" is left out too.
                if (name.size() > 4 && name.substr(name.size() - 4) == ".xml")
                    names.push_back(name);
            }
            closedir(dir);
        }
        // readdir promises no order. Sorting ties each index to the same file from run to run
        // while the directory is unchanged, and the benchmark arguments are such indices.
        std::sort(names.begin(), names.end());
        return names;
    }();
    return files;
}

// The argument is an index into RealFiles(). The file is read before the loop, so disk access
// isn't timed. The factory and the map are destroyed at the end of each pass, so the time covers
// teardown as well as loading.
void BM_LoadRealFile(benchmark::State& state) {
    const std::string& name = RealFiles()[static_cast<size_t>(state.range(0))];
    std::string text = ReadFile(std::string(ZK_GENICAM_XML_DIR) + "/" + name);
    for (auto _ : state) {
        CNodeMapFactory factory(ContentType_Xml, text.data(), text.size(), CacheUsage_Ignore);
        std::unique_ptr<INodeMap> map(factory.CreateNodeMap("Device"));
        benchmark::DoNotOptimize(map.get());
    }
    state.SetLabel(name);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

// This runs while the benchmarks are being registered, before main. It can call RealFiles() that
// early because the list is a function-local static, built on first use.
void RealFileArguments(benchmark::internal::Benchmark* b) {
    for (size_t i = 0; i < RealFiles().size(); ++i)
        b->Arg(static_cast<int64_t>(i));
}
BENCHMARK(BM_LoadRealFile)->Apply(RealFileArguments)->Unit(benchmark::kMillisecond);

// A description of n features, each an Integer over a register with a formula
// limit and a category entry.
std::string Generated(int64_t n) {
    // The text holds 3n + 2 nodes: n = 1000 gives 3002. The category names its features before
    // they are defined, so loading has to resolve forward references.
    std::string nodes = "<Category Name=\"Root\">";
    for (int64_t i = 0; i < n; ++i)
        nodes += "<pFeature>F" + std::to_string(i) + "</pFeature>";
    nodes += "</Category><Port Name=\"Device\"/>";
    for (int64_t i = 0; i < n; ++i) {
        std::string id = std::to_string(i);
        nodes +=
            "<Integer Name=\"F" + id + "\"><pValue>R" + id + "</pValue><pMax>M" + id + "</pMax></Integer>";
        // Registers are four bytes long and placed at i * 4, so they adjoin without overlapping:
        // R3 covers addresses 12 to 15. If R3 holds 10, the formula of M3 gives F3 a maximum of
        // 120.
        nodes += "<IntReg Name=\"R" + id + "\"><Address>" + std::to_string(i * 4) +
                 "</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort></IntReg>";
        nodes += "<IntSwissKnife Name=\"M" + id + "\"><pVariable Name=\"V\">R" + id +
                 "</pVariable><Formula>V * 2 + 100</Formula></IntSwissKnife>";
    }
    return "<RegisterDescription SchemaMajorVersion=\"1\" SchemaMinorVersion=\"1\">" + nodes +
           "</RegisterDescription>";
}

void BM_LoadGenerated(benchmark::State& state) {
    std::string text = Generated(state.range(0));
    for (auto _ : state) {
        CNodeMapFactory factory(ContentType_Xml, text.data(), text.size(), CacheUsage_Ignore);
        std::unique_ptr<INodeMap> map(factory.CreateNodeMap("Device"));
        benchmark::DoNotOptimize(map.get());
    }
    // Items are features, not nodes, so the rate for 1000 features covers about three times as
    // many nodes.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_LoadGenerated)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Arg(8000)
    ->Arg(16000)
    ->Unit(benchmark::kMillisecond);

// A loaded node map over a memory port.
struct Loaded {
    // The nodes exist only after the load, so connecting comes last. Every port node is connected
    // to the one memory port, so ports of different names share one address space. The map is
    // given the address of a member, so a Loaded must stay where it was built.
    explicit Loaded(const std::string& xml) {
        map._LoadXMLFromString(xml);
        NodeList_t nodes;
        map._GetNodes(nodes);
        for (INode* node : nodes)
            if (node->GetPrincipalInterfaceType() == intfIPort)
                map._Connect(&port, node->GetName());
    }
    CNodeMapRef map;
    zk::genapi::CMemoryPort port;
};

// Built on first use and shared by several benchmarks, so register contents and node state carry
// over from one to the next. Callers fetch it before their loops, which keeps the load out of the
// timing.
Loaded& Small() {
    static Loaded loaded(ReadFile(std::string(ZK_FIXTURES_DIR) + "/genapi/caching.xml"));
    return loaded;
}

// Size is judged by bytes of text, not by node count. The comparison is strict, so among files of
// equal size the first in sorted order is taken.
std::string LargestFile() {
    std::string biggest;
    for (const auto& name : RealFiles()) {
        std::string text = ReadFile(std::string(ZK_GENICAM_XML_DIR) + "/" + name);
        if (text.size() > biggest.size())
            biggest = text;
    }
    return biggest;
}

Loaded& Largest() {
    static Loaded loaded(LargestFile());
    return loaded;
}

void BM_Baseline_LockedLoad(benchmark::State& state) {
    std::recursive_mutex mutex;
    // volatile keeps the compiler from treating 42 as a known constant, so the value is loaded
    // under the lock on each pass. Nothing else takes the mutex, so this is the uncontended cost.
    volatile int64_t value = 42;
    for (auto _ : state) {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_Baseline_LockedLoad);

void BM_CachedIntegerRead(benchmark::State& state) {
    Loaded& loaded = state.range(0) == 0 ? Small() : Largest();
    // A cached integer read through a pointer node: Through in the fixture,
    // the first readable integer feature with a cache in the largest file.
    CIntegerPtr node = loaded.map._GetNode("Through");
    if (!node.IsValid()) {
        NodeList_t nodes;
        loaded.map._GetNodes(nodes);
        for (INode* n : nodes) {
            // The assignment casts to the integer interface and leaves the pointer invalid for
            // other node types, which is why IsValid() is tested before anything else.
            CIntegerPtr candidate = n;
            if (candidate.IsValid() && n->IsFeature() && n->IsCachable() && IsReadable(candidate)) {
                node = candidate;
                break;
            }
        }
    }
    // An untimed first read lets the cache fill, so the loop doesn't include the initial register
    // access.
    node->GetValue();
    for (auto _ : state)
        benchmark::DoNotOptimize(node->GetValue());
    // Counted after the loop so it isn't timed. The counter and the label show how large the map
    // was and which node the search chose.
    NodeList_t nodes;
    loaded.map._GetNodes(nodes);
    state.counters["nodes"] = static_cast<double>(nodes.size());
    state.SetLabel(node->GetNode()->GetName());
}
BENCHMARK(BM_CachedIntegerRead)->Arg(0)->Arg(1);

void BM_Baseline_PortRead(benchmark::State& state) {
    zk::genapi::CMemoryPort& port = Small().port;
    uint8_t bytes[4];
    for (auto _ : state) {
        port.Read(bytes, 0x108, 4);
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_Baseline_PortRead);

void BM_UncachedIntegerRead(benchmark::State& state) {
    CIntegerPtr node = Small().map._GetNode("OverUncached");
    for (auto _ : state)
        benchmark::DoNotOptimize(node->GetValue());
}
BENCHMARK(BM_UncachedIntegerRead);

void BM_IgnoreCacheIntegerRead(benchmark::State& state) {
    CIntegerPtr node = Small().map._GetNode("Through");
    // The arguments are Verify = false and IgnoreCache = true. The node is the one
    // BM_CachedIntegerRead uses with argument 0, so the two differ in the use of the cache.
    for (auto _ : state)
        benchmark::DoNotOptimize(node->GetValue(false, true));
}
BENCHMARK(BM_IgnoreCacheIntegerRead);

void BM_EnumerationRead(benchmark::State& state) {
    CEnumerationPtr node = Small().map._GetNode("LineSelector");
    // One pass makes two reads, the integer value and the current entry, and the reported time is
    // their sum.
    for (auto _ : state) {
        benchmark::DoNotOptimize(node->GetIntValue());
        benchmark::DoNotOptimize(node->GetCurrentEntry());
    }
}
BENCHMARK(BM_EnumerationRead);

void BM_EnumerationReadAsText(benchmark::State& state) {
    CEnumerationPtr node = Small().map._GetNode("LineSelector");
    for (auto _ : state)
        benchmark::DoNotOptimize(node->ToString());
}
BENCHMARK(BM_EnumerationReadAsText);

// Writing 100 to Exposure stores 100 / 0.5 = 200 in ExposureRaw, and reading turns it back with
// 200 * 0.5. Width accepts 16 to 4096 - 0 = 4096 in steps of 16.
const char* const kFormulaNodes =
    R"(<Category Name="Root"><pFeature>Exposure</pFeature><pFeature>Width</pFeature></Category>
<Port Name="Device"/>
<Converter Name="Exposure">
  <pVariable Name="STEP">Step</pVariable>
  <FormulaTo>FROM / STEP</FormulaTo><FormulaFrom>TO * STEP</FormulaFrom>
  <pValue>ExposureRaw</pValue>
</Converter>
<Float Name="Step"><Value>0.5</Value></Float>
<IntReg Name="ExposureRaw"><Address>0x10</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort></IntReg>
<Integer Name="Width"><pValue>WidthReg</pValue><Min>16</Min><pMax>WidthMax</pMax><Inc>16</Inc></Integer>
<IntReg Name="WidthReg"><Address>0x20</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort></IntReg>
<IntSwissKnife Name="WidthMax"><pVariable Name="S">SensorWidth</pVariable><pVariable Name="X">OffsetX</pVariable>
  <Formula>S - X</Formula></IntSwissKnife>
<Integer Name="SensorWidth"><Value>4096</Value></Integer>
<Integer Name="OffsetX"><Value>0</Value></Integer>)";

Loaded& Formulas() {
    static Loaded loaded("<RegisterDescription SchemaMajorVersion=\"1\" SchemaMinorVersion=\"1\">" +
                         std::string(kFormulaNodes) + "</RegisterDescription>");
    return loaded;
}

void BM_Baseline_PortWrite(benchmark::State& state) {
    // Address 0x20 and length 4 are those of WidthReg, so this baseline writes the same bytes as a
    // write to Width, without the node map.
    zk::genapi::CMemoryPort& port = Formulas().port;
    uint8_t bytes[4] = {1, 2, 3, 4};
    for (auto _ : state)
        port.Write(bytes, 0x20, 4);
}
BENCHMARK(BM_Baseline_PortWrite);

void BM_WriteThroughConverter(benchmark::State& state) {
    CFloatPtr node = Formulas().map._GetNode("Exposure");
    double value = 100;
    for (auto _ : state) {
        node->SetValue(value);
        // Alternating makes successive writes differ: the raw register value goes between 200 and
        // 400.
        value = value == 100 ? 200 : 100;
    }
}
BENCHMARK(BM_WriteThroughConverter);

void BM_WriteVerifiedAgainstSwissKnifeMaximum(benchmark::State& state) {
    CIntegerPtr node = Formulas().map._GetNode("Width");
    // Both values must pass the check against Width's limits: 640 is 16 + 39 * 16 and 1280 is 16 +
    // 79 * 16, each below the computed maximum of 4096.
    int64_t value = 640;
    for (auto _ : state) {
        node->SetValue(value);
        value = value == 640 ? 1280 : 640;
    }
}
BENCHMARK(BM_WriteVerifiedAgainstSwissKnifeMaximum);

// The per-image cost of chunk data: attach a buffer's chunk list and read a
// chunk feature, against the same read on an attached buffer.
Loaded& ChunkMap() {
    static Loaded loaded(ReadFile(std::string(ZK_FIXTURES_DIR) + "/genapi/chunks.xml"));
    return loaded;
}

struct ChunkFrame {
    // The vector is built with parentheses because braces, {64, 0}, would make two elements
    // instead of 64 zero bytes.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(64, 0);
    // Each entry is id, offset and length: bytes 0 to 11 and 16 to 23, both inside the 64-byte
    // buffer. The callers pass the count 2 themselves, so it must change with this array.
    SingleChunkData_t chunks[2] = {{0xA0000001, 0, 12}, {0xA0000002, 16, 8}};
};

void BM_ChunkFeatureReadAttached(benchmark::State& state) {
    // The frame is declared before the adapter so that it is destroyed after it, and the attached
    // memory outlives the adapter.
    ChunkFrame frame;
    CChunkAdapterGeneric adapter(ChunkMap().map._Ptr);
    adapter.AttachBuffer(frame.bytes.data(), int64_t(frame.bytes.size()), frame.chunks, 2);
    CIntegerPtr width = ChunkMap().map._GetNode("ChunkWidth");
    for (auto _ : state)
        benchmark::DoNotOptimize(width->GetValue());
}
BENCHMARK(BM_ChunkFeatureReadAttached);

void BM_ChunkAttachAndRead(benchmark::State& state) {
    ChunkFrame frame;
    CChunkAdapterGeneric adapter(ChunkMap().map._Ptr);
    CIntegerPtr width = ChunkMap().map._GetNode("ChunkWidth");
    for (auto _ : state) {
        // Attaching inside the loop adds its cost to the read. Subtracting the time of
        // BM_ChunkFeatureReadAttached leaves roughly the share of the attach.
        adapter.AttachBuffer(frame.bytes.data(), int64_t(frame.bytes.size()), frame.chunks, 2);
        benchmark::DoNotOptimize(width->GetValue());
    }
}
BENCHMARK(BM_ChunkAttachAndRead);

void BM_ChunkUpdateAndRead(benchmark::State& state) {
    ChunkFrame frame;
    CChunkAdapterGeneric adapter(ChunkMap().map._Ptr);
    // UpdateBuffer receives only a base address, so the chunk list has to be given once here,
    // before the loop.
    adapter.AttachBuffer(frame.bytes.data(), int64_t(frame.bytes.size()), frame.chunks, 2);
    CIntegerPtr width = ChunkMap().map._GetNode("ChunkWidth");
    for (auto _ : state) {
        adapter.UpdateBuffer(frame.bytes.data());
        benchmark::DoNotOptimize(width->GetValue());
    }
}
BENCHMARK(BM_ChunkUpdateAndRead);

} // namespace
