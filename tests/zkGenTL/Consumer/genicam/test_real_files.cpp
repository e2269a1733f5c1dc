// The real cameras' description files, over memory that reads as zeros:
// every published feature is mirrored with the flags of its node, reads
// through the store after its node changed, and both layouts build.
#include "GenICamTestSupport.h"
#include "TestSupport.h"
#include "propstore/PropClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

namespace prop = zk::prop;
using namespace GenApi;

const char* const kFiles[] = {
    "AVT_Manta_G125B.xml",   "Basler_piA640_210gm.xml", "Baumer_TXG08c.xml",   "PCO1600.xml",
    "Prosilica_GC1280M.xml", "SVS_evo4050.xml",         "Sony_CVC_EH6300.xml", "TIS_dmk_33GX174.xml",
};

struct Feature {
    // Owned by the adapter's node map, so a Feature must not outlive the adapter.
    INode* node;
    // The name in the property store: the node's name, with "@i" appended for a command.
    std::string componentName;
};

// The value features below Root that a camera's tree publishes.
void CollectFeatures(ICategory* category, const zk::GenICamAdapter& adapter, std::set<INode*>& seen,
                     std::vector<Feature>& out) {
    value_vector features;
    category->GetFeatures(features);
    for (IValue* value : features) {
        INode* node = value->GetNode();
        // The insert comes first, so a node is marked even when it is then skipped. A feature
        // listed in several categories counts once, and categories that refer to each other cannot
        // recurse forever.
        if (!seen.insert(node).second || adapter.GetIgnoredFeatureNames().count(node->GetName()) ||
            node->GetAccessMode() == NI)
            continue;
        // Assigning a node to a typed pointer is a cast that may fail; IsValid() tells a category
        // from a value feature.
        if (CCategoryPtr sub = node; sub.IsValid())
            CollectFeatures(sub, adapter, seen, out);
        else
            out.push_back({node, node->GetPrincipalInterfaceType() == intfICommand ? node->GetName() + "@i"
                                                                                   : node->GetName()});
    }
}

// A node whose value cannot be read over zeros (a formula dividing by zero)
// has no property; any other feature must have one.
bool ReadFails(INode* node) {
    try {
        // A node that is not readable gives false, so a missing property is not excused for it: it
        // must be in the store all the same.
        if (CValuePtr value = node; value.IsValid() && IsReadable(value->GetAccessMode()))
            value->ToString();
        return false;
    } catch (const GenICam::GenericException&) {
        return true;
    }
}

// A value no device would hold: beyond the node's limits, or no entry.
bool OutsideItsOwnRange(INode* node) {
    if (CIntegerPtr i = node; i.IsValid()) {
        // An empty list means that the node names no particular values, and then only the limits
        // count. With a minimum of 1, the 0 read from empty memory is outside.
        const int64_autovector_t valid = i->GetListOfValidValues();
        const int64_t v = i->GetValue();
        return v < i->GetMin() || v > i->GetMax() ||
               (!valid.empty() && std::find(valid.begin(), valid.end(), v) == valid.end());
    }
    if (CFloatPtr f = node; f.IsValid())
        return f->GetValue() < f->GetMin() || f->GetValue() > f->GetMax();
    // Enumerations have no limits to compare, so the value must match an entry. With entries 1 and
    // 2 only, a 0 is outside.
    if (CEnumerationPtr e = node; e.IsValid()) {
        gcstring_vector symbolics;
        e->GetSymbolics(symbolics);
        for (const std::string& s : symbolics)
            if (e->GetEntryByName(s)->GetValue() == e->GetIntValue())
                return false;
        return true;
    }
    return false;
}

class RealFiles : public ::testing::TestWithParam<const char*> {
protected:
    RealFiles()
        : xml_(zktest::ReadFile(zktest::GenICamXmlDirectory() + "/" + GetParam())) {}
    std::string xml_;
    zkgenicamtest::LogCapture log_;
};

TEST_P(RealFiles, EveryFeatureIsMirroredWithItsNodesFlagsAndReadsAfterAChange) {
    // Declared before the adapter, which reads through it until it is destroyed.
    zk::genapi::CMemoryPort port;
    zk::GenICamAdapterRemoteDevice adapter(xml_, false, log_.writer(), &port, "");
    zkgenicamtest::TestList list;
    const uint32_t method = zkgenicamtest::CreateChangedMethod(list.handle(), adapter);
    const std::string text =
        log_.Capture([&] { adapter.CreateFeatureTree(list.handle(), method, false, {}); });

    std::set<INode*> seen;
    std::vector<Feature> features;
    CollectFeatures(CCategoryPtr(adapter.GetNodeMap()._GetNode("Root")), adapter, seen, features);
    // Keeps the checks below from passing on an empty or nearly empty walk.
    ASSERT_GT(features.size(), 20u);
    size_t mirrored = 0;
    std::vector<uint32_t> properties;
    for (const Feature& f : features) {
        SCOPED_TRACE(f.componentName);
        const uint32_t h = prop::Find(list.handle(), f.componentName);
        if (h == prop::kInvalid) {
            EXPECT_TRUE(ReadFails(f.node)) << "a readable feature without property";
            continue;
        }
        ++mirrored;
        uint32_t wanted = adapter.GetPropertyFlagsFromNode(f.node);
        // The store's enumeration properties carry this flag on top of those derived from the
        // node.
        if (f.node->GetPrincipalInterfaceType() == intfIEnumeration)
            wanted |= 4096;
        EXPECT_EQ(prop::Flags(h), wanted);
        // Leaves out methods, which have no value to read, and features whose node is not readable
        // at present.
        if (prop::Type(h) & ZKPROP_TYPE_PROPERTY && IsReadable(f.node->GetAccessMode()))
            properties.push_back(h);
    }
    // Integer division: 25 features give 225 / 10 = 22, so at least 23 must be mirrored.
    EXPECT_GT(mirrored, features.size() * 9 / 10) << text;

    // Every property reads through its node again once the nodes changed,
    // unless memory of zeros gives a value outside the node's own range.
    adapter.InvalidateNodes();
    size_t read = 0;
    for (uint32_t h : properties) {
        try {
            prop::ReadText(h);
            ++read;
        } catch (const prop::Error& e) {
            // Properties carry the bare node name, so the name leads straight back to the node.
            EXPECT_TRUE(OutsideItsOwnRange(adapter.GetNodeMap()._GetNode(prop::Name(h))))
                << prop::Name(h) << ": " << e.what();
        }
    }
    // Bounds the number of excused failures: of 30 properties, at least 23 must read.
    EXPECT_GT(read, properties.size() * 3 / 4);
}

TEST_P(RealFiles, TheUnrolledLayoutBuildsWithinBounds) {
    zk::genapi::CMemoryPort port;
    zk::GenICamAdapterRemoteDevice adapter(xml_, false, log_.writer(), &port, "");
    zkgenicamtest::TestList list;
    // Without a changed method, and with the flag set that the other test leaves false.
    log_.Capture([&] { adapter.CreateFeatureTree(list.handle(), prop::kInvalid, true, {}); });
    EXPECT_FALSE(prop::Children(list.handle()).empty());
    // Chunk features go to a list of their own. Nothing is compared there; the call just has to
    // return without an exception.
    zkgenicamtest::TestList chunks("Chunks");
    log_.Capture([&] { adapter.CreateChunkInfoFeatures(chunks.handle(), 0xFFFF); });
}

INSTANTIATE_TEST_SUITE_P(GenICamXml, RealFiles, ::testing::ValuesIn(kFiles),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so the dot before "xml" becomes '_'. The cast matters
                             // because isalnum is undefined for negative char values.
                             std::string name = info.param;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

} // namespace
