// An outside GenApi engine as oracle: Aravis reads each simulated camera's
// description file, reaching the camera's registers through the producer's
// control interface, and must see every feature it shares with our engine
// with the same value, access mode and enumeration entries. A description
// file that only our engine understands (a formula over a node kind other
// engines do not feed to formulas, say) shows up here as a disagreement.
#include "GenApiTestSupport.h"
#include "TestSupport.h"
#include "simproducer/SimControlClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#if ZK_HAVE_ARAVIS
#include <arv.h>
#endif

namespace {

using namespace GenApi;

// The producer is a file name inside the producer directory, the serial number picks the camera
// and also names the test case, and the last text is only for messages.
struct Camera {
    const char* producer;
    const char* serial;
    const char* what;
};

void PrintTo(const Camera& camera, std::ostream* os) {
    *os << camera.serial << " (" << camera.what << ")";
}

// A new row is enough to have another camera compared. The serial numbers must differ and hold
// only letters, digits or underscores, since GoogleTest builds test names from them.
const Camera kCameras[] = {
    {"zkGenTLProducer.cti", "TX000001", "the maker's GigE Vision camera, big endian"},
    {"zkGenTLProducer.cti", "SC000001", "the maker producer's standard camera, little endian"},
    {"zkSimProducer.cti", "SC100001", "the third-party producer's GigE Vision camera"},
};

#if ZK_HAVE_ARAVIS

// What one engine says of a feature.
struct FeatureView {
    std::string access; // "NI", "NA", "RO", "WO" or "RW"
    // Can also hold a text that begins with "error: ", when the feature claims to be readable but
    // reading it failed. Compare recognises it by that beginning.
    std::string value;  // empty when not readable
    // Sorted on both sides before the comparison, because the engines need not list the entries in
    // the same order.
    std::vector<std::string> entries;
};

// Our engine's port onto the camera's registers.
class SimCameraPort : public IPort {
public:
    // The client is kept by reference and must outlive the port; the node map connected to the
    // port must in turn go first.
    SimCameraPort(const zksim::SimControlClient& sim, std::string serial)
        : sim_(sim)
        , serial_(std::move(serial)) {}
    void Read(void* buffer, int64_t address, int64_t length) override {
        // The control client reports a refusal by a non-zero result. GenApi expects a port to
        // throw, so the result is turned into an exception here.
        if (sim_.ReadRegister(serial_.c_str(), uint64_t(address), buffer, size_t(length)) != 0)
            throw RUNTIME_EXCEPTION("read at 0x%llx refused", static_cast<long long>(address));
    }
    void Write(const void* buffer, int64_t address, int64_t length) override {
        if (sim_.WriteRegister(serial_.c_str(), uint64_t(address), buffer, size_t(length)) != 0)
            throw RUNTIME_EXCEPTION("write at 0x%llx refused", static_cast<long long>(address));
    }
    // The port itself restricts nothing, so the access modes that are compared come from the
    // description file and the registers.
    EAccessMode GetAccessMode() const override { return RW; }

private:
    const zksim::SimControlClient& sim_;
    std::string serial_;
};

// These texts are compared with the ones AravisMap::View writes, so both must use the same
// spelling. "?" is never written there and would show up as a disagreement.
const char* AccessText(EAccessMode mode) {
    switch (mode) {
    case NI:
        return "NI";
    case NA:
        return "NA";
    case RO:
        return "RO";
    case WO:
        return "WO";
    case RW:
        return "RW";
    default:
        return "?";
    }
}

// A value as both engines can give it, whatever display representation the
// file asks for: integers in decimal, booleans as "true"/"false", floats
// with every digit.
std::string Number(double value) {
    char text[40];
    // Seventeen significant digits are enough to recover a double exactly. The longest such text,
    // with sign, point and exponent, stays well below 40 characters.
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

std::string OurValue(INode* node) {
    switch (node->GetPrincipalInterfaceType()) {
    case intfIInteger:
        return std::to_string(CIntegerPtr(node)->GetValue());
    case intfIFloat:
        return Number(CFloatPtr(node)->GetValue());
    case intfIBoolean:
        return CBooleanPtr(node)->GetValue() ? "true" : "false";
    case intfIEnumeration:
        return CEnumerationPtr(node)->ToString().c_str();
    // Only strings get here: OurFeatures lets through the four types above and strings, nothing
    // else.
    default:
        return CStringPtr(node)->GetValue().c_str();
    }
}

// Features whose data lives in a buffer's chunks or in an event, which
// neither engine has here.
bool InBufferOrEvent(const std::string& category) {
    // True for "ChunkData" and for names with something between "Event" and "Data", such as
    // "EventExposureEndData". "EventControl" has the wrong ending, and "EventData" has exactly 9
    // characters and is not taken either.
    return category == "ChunkData" || (category.rfind("Event", 0) == 0 && category.size() > 9 &&
                                       category.compare(category.size() - 4, 4, "Data") == 0);
}

// Every feature below Root in our engine, by name, with what it shows.
// Commands, registers and ports have no value to compare.
std::map<std::string, FeatureView> OurFeatures(CNodeMapRef& map) {
    std::map<std::string, FeatureView> views;
    std::set<INode*> seen;
    // The nodes still to visit, each with the name of the category it was found in. That name is
    // what decides whether a feature belongs to a buffer or an event.
    std::vector<std::pair<INode*, std::string>> pending{{map._GetNode("Root"), ""}};
    while (!pending.empty()) {
        const auto [node, parent] = pending.back();
        pending.pop_back();
        // A feature can be listed in several categories, so the set of seen nodes keeps it from
        // being read twice and ends loops between categories. The null check comes first and also
        // covers a description without a Root.
        if (!node || !seen.insert(node).second || InBufferOrEvent(parent))
            continue;
        const EInterfaceType type = node->GetPrincipalInterfaceType();
        if (type == intfICategory) {
            CCategoryPtr category = node;
            FeatureList_t features;
            category->GetFeatures(features);
            for (IValue* f : features)
                pending.emplace_back(f->GetNode(), node->GetName().c_str());
            continue;
        }
        if (type != intfIInteger && type != intfIFloat && type != intfIBoolean && type != intfIEnumeration &&
            type != intfIString)
            continue;
        FeatureView view;
        view.access = AccessText(node->GetAccessMode());
        if (type == intfIEnumeration) {
            CEnumerationPtr e = node;
            NodeList_t entries;
            e->GetEntries(entries);
            for (INode* entry : entries)
                view.entries.push_back(CEnumEntryPtr(entry)->GetSymbolic().c_str());
            std::sort(view.entries.begin(), view.entries.end());
        }
        // Unreadable features keep an empty value. A readable one may still throw, for instance
        // when the port refuses the register; the text is then kept as the value so that one bad
        // feature does not end the comparison.
        if (IsReadable(node->GetAccessMode())) {
            try {
                view.value = OurValue(node);
            } catch (const GenICam::GenericException& e) {
                view.value = std::string("error: ") + e.GetDescription();
            }
        }
        views[node->GetName().c_str()] = view;
    }
    return views;
}

// The Aravis device: its memory is the camera's register space, read and
// written through the producer's control interface.
struct ZkArvSimDevice {
    // Must stay the first member: GObject treats a pointer to the instance as a pointer to its
    // parent.
    ArvDevice parent;
    const zksim::SimControlClient* sim;
    // Plain pointers that the device does not own. GObject allocates the instance without running
    // C++ constructors, so a std::string could not be a direct member.
    std::string* serial;
};
struct ZkArvSimDeviceClass {
    ArvDeviceClass parent_class;
};

// Generates zk_arv_sim_device_get_type and expects the two functions zk_arv_sim_device_init and
// zk_arv_sim_device_class_init under exactly these names.
G_DEFINE_TYPE(ZkArvSimDevice, zk_arv_sim_device, ARV_TYPE_DEVICE)

ZkArvSimDevice* SimDeviceOf(ArvDevice* device) {
    return reinterpret_cast<ZkArvSimDevice*>(device);
}

// Follows the GLib convention: TRUE on success, or FALSE with error set. Aravis passes that error
// on, and it ends up in the value text of AravisMap::View.
gboolean ReadMemory(ArvDevice* device, guint64 address, guint32 size, void* buffer, GError** error) {
    ZkArvSimDevice* self = SimDeviceOf(device);
    if (self->sim->ReadRegister(self->serial->c_str(), address, buffer, size) == 0)
        return TRUE;
    g_set_error(error, ARV_DEVICE_ERROR, ARV_DEVICE_ERROR_PROTOCOL_ERROR,
                "read of %u bytes at 0x%llx refused", size, static_cast<unsigned long long>(address));
    return FALSE;
}

gboolean WriteMemory(ArvDevice* device, guint64 address, guint32 size, void* buffer, GError** error) {
    ZkArvSimDevice* self = SimDeviceOf(device);
    if (self->sim->WriteRegister(self->serial->c_str(), address, buffer, size) == 0)
        return TRUE;
    g_set_error(error, ARV_DEVICE_ERROR, ARV_DEVICE_ERROR_PROTOCOL_ERROR,
                "write of %u bytes at 0x%llx refused", size, static_cast<unsigned long long>(address));
    return FALSE;
}

gboolean ReadRegister(ArvDevice* device, guint64 address, guint32* value, GError** error) {
    // A register is four bytes of the same address space, so it shares the path and the error
    // message of the memory access.
    return ReadMemory(device, address, 4, value, error);
}

gboolean WriteRegister(ArvDevice* device, guint64 address, guint32 value, GError** error) {
    return WriteMemory(device, address, 4, &value, error);
}

// Nothing to do, but the type macro needs it. GObject hands out zeroed memory, so both pointers
// are null until AravisMap sets them.
void zk_arv_sim_device_init(ZkArvSimDevice*) {}

// Puts the four access functions into the class's table, through which Aravis reaches the camera.
// The other entries keep what the parent class provides.
void zk_arv_sim_device_class_init(ZkArvSimDeviceClass* klass) {
    ArvDeviceClass* device = ARV_DEVICE_CLASS(klass);
    device->read_memory = ReadMemory;
    device->write_memory = WriteMemory;
    device->read_register = ReadRegister;
    device->write_register = WriteRegister;
}

// Aravis's node map of one camera, with its device.
class AravisMap {
public:
    AravisMap(const zksim::SimControlClient& sim, const std::string& serial, const std::string& xml)
        : serial_(serial) {
        device_ = static_cast<ZkArvSimDevice*>(g_object_new(zk_arv_sim_device_get_type(), nullptr));
        // Both pointers must be set before a node is read, since the access functions use them
        // unchecked. The serial number points at the member copy, which lives as long as the
        // device is used here.
        device_->sim = &sim;
        device_->serial = &serial_;
        // Null when Aravis cannot use the description, so callers check gc() before they ask for
        // nodes.
        gc_ = arv_gc_new(ARV_DEVICE(device_), xml.data(), xml.size());
    }
    ~AravisMap() {
        // The node map may be missing, and g_object_unref does not accept null. The device is
        // released after the map that reads through it.
        if (gc_)
            g_object_unref(gc_);
        g_object_unref(device_);
    }
    // A copy would release the same objects twice, and its device would point at the serial number
    // of the other object.
    AravisMap(const AravisMap&) = delete;
    AravisMap& operator=(const AravisMap&) = delete;

    ArvGc* gc() const { return gc_; }

    ArvGcNode* Node(const std::string& name) const { return arv_gc_get_node(gc_, name.c_str()); }

    // What Aravis shows of the feature `name`; false when it has no such feature.
    bool View(const std::string& name, FeatureView& view) const {
        ArvGcNode* node = Node(name);
        // Aravis also knows nodes that are no features; they count as not found.
        if (!node || !ARV_IS_GC_FEATURE_NODE(node))
            return false;
        ArvGcFeatureNode* feature = ARV_GC_FEATURE_NODE(node);
        GError* error = nullptr;
        // The questions build on each other: one is only asked when the one before was answered
        // with yes. An error counts as no, and it is cleared each time because GLib calls need an
        // empty error to start with.
        const bool implemented = arv_gc_feature_node_is_implemented(feature, &error);
        g_clear_error(&error);
        const bool available = implemented && arv_gc_feature_node_is_available(feature, &error);
        g_clear_error(&error);
        const bool locked = available && arv_gc_feature_node_is_locked(feature, &error);
        g_clear_error(&error);
        ArvGcAccessMode mode = arv_gc_feature_node_get_actual_access_mode(feature);
        // Our engine reports a locked read/write feature as RO, so the lock is worked into the
        // mode here. Without this a feature that is locked at the moment would look like a
        // disagreement.
        if (locked && mode == ARV_GC_ACCESS_MODE_RW)
            mode = ARV_GC_ACCESS_MODE_RO;
        view.access = !implemented                    ? "NI"
                      : !available                    ? "NA"
                      : mode == ARV_GC_ACCESS_MODE_RO ? "RO"
                      : mode == ARV_GC_ACCESS_MODE_WO ? "WO"
                                                      : "RW";
        if (ARV_IS_GC_ENUMERATION(node)) {
            // The list belongs to the enumeration node and is only walked, not freed.
            for (const GSList* it = arv_gc_enumeration_get_entries(ARV_GC_ENUMERATION(node)); it;
                 it = it->next)
                view.entries.push_back(arv_gc_feature_node_get_name(ARV_GC_FEATURE_NODE(it->data)));
            std::sort(view.entries.begin(), view.entries.end());
        }
        if (view.access == "RO" || view.access == "RW") {
            view.value = Value(node, &error);
            // The returned value means nothing once an error is set, so the error text replaces
            // it.
            if (error) {
                view.value = std::string("error: ") + error->message;
                g_clear_error(&error);
            }
        }
        return true;
    }

private:
    static std::string Value(ArvGcNode* node, GError** error) {
        // Tested before the integer: an Aravis enumeration also offers the integer interface and
        // would otherwise come out as a number instead of the entry's name.
        if (ARV_IS_GC_ENUMERATION(node)) {
            const char* text = arv_gc_enumeration_get_string_value(ARV_GC_ENUMERATION(node), error);
            // Aravis returns null on failure, from which no std::string may be built. The caller
            // then finds the reason in error.
            return text ? text : "";
        }
        if (ARV_IS_GC_BOOLEAN(node))
            return arv_gc_boolean_get_value(ARV_GC_BOOLEAN(node), error) ? "true" : "false";
        if (ARV_IS_GC_INTEGER(node))
            return std::to_string(arv_gc_integer_get_value(ARV_GC_INTEGER(node), error));
        if (ARV_IS_GC_FLOAT(node))
            return Number(arv_gc_float_get_value(ARV_GC_FLOAT(node), error));
        if (ARV_IS_GC_STRING(node)) {
            const char* text = arv_gc_string_get_value(ARV_GC_STRING(node), error);
            return text ? text : "";
        }
        return "";
    }

    std::string serial_;
    ZkArvSimDevice* device_ = nullptr;
    ArvGc* gc_ = nullptr;
};

// Values as both engines print them: numbers compared as numbers (Aravis
// prints floats with another precision), the rest as text.
bool SameValue(const std::string& ours, const std::string& theirs) {
    if (ours == theirs)
        return true;
    char* endA = nullptr;
    char* endB = nullptr;
    const double a = std::strtod(ours.c_str(), &endA);
    const double b = std::strtod(theirs.c_str(), &endB);
    // Both texts must be numbers to their last character. The empty ones are excluded explicitly,
    // because strtod stops at once at their end and would make them pass as 0.
    if (ours.empty() || theirs.empty() || *endA != '\0' || *endB != '\0')
        return false;
    // The tolerance grows with the size of the numbers but never falls below 1e-9. For values near
    // 5000 it is 0.000005, so 5000 and 5000.000001 count as equal.
    return std::abs(a - b) <= 1e-9 * std::max({1.0, std::abs(a), std::abs(b)});
}

class SimCameraInAravis : public ::testing::TestWithParam<Camera> {
protected:
    SimCameraInAravis()
        : sim_(zktest::ProducerDirectory() + "/" + GetParam().producer) {}

    // Compares every feature both engines list; returns how many.
    size_t Compare() {
        const std::string serial = GetParam().serial;
        const std::string xml = sim_.Description(serial);
        // Declared before the node map that uses it, so it is destroyed after it.
        SimCameraPort port(sim_, serial);
        // Both engines get a new node map on each call, so values cached before a write cannot
        // hide a change in the registers.
        CNodeMapRef ours;
        ours._LoadXMLFromString(xml.c_str());
        ours._Connect(&port, "Device");
        AravisMap theirs(sim_, serial, xml);
        // An ASSERT cannot be used in a function that returns a value. The failure is recorded and
        // the count 0 makes the caller's check fail as well.
        EXPECT_TRUE(theirs.gc()) << "Aravis refused the description file";
        if (!theirs.gc())
            return 0;
        size_t compared = 0;
        for (const auto& [name, view] : OurFeatures(ours)) {
            FeatureView other;
            // A feature that only our engine lists is passed over without a failure. The callers
            // therefore check the count, or a nearly empty Aravis map would pass.
            if (!theirs.View(name, other))
                continue;
            ++compared;
            EXPECT_EQ(view.access, other.access) << name << ": access mode";
            EXPECT_EQ(view.entries, other.entries) << name << ": enumeration entries";
            // When a read failed on either side the texts cannot be compared, since the engines
            // word their errors differently. It is then only required that both have some text or
            // that both have none.
            if (view.value.rfind("error", 0) != 0 && other.value.rfind("error", 0) != 0)
                EXPECT_TRUE(SameValue(view.value, other.value))
                    << name << ": ours " << view.value << ", Aravis " << other.value;
            else
                EXPECT_EQ(view.value.empty(), other.value.empty())
                    << name << ": ours '" << view.value << "', Aravis '" << other.value << "'";
        }
        return compared;
    }

    zksim::SimControlClient sim_;
};

TEST_P(SimCameraInAravis, BothEnginesSeeTheSameFeatures) {
    EXPECT_GT(Compare(), 40u) << "both engines list most features";
}

// Aravis writes the geometry, the format and chunk mode; both engines then
// agree, and PayloadSize is what the camera will send, computed here.
TEST_P(SimCameraInAravis, PayloadSizeFollowsWritesThroughAravis) {
    const std::string serial = GetParam().serial;
    const std::string xml = sim_.Description(serial);
    AravisMap theirs(sim_, serial, xml);
    ASSERT_TRUE(theirs.gc());
    GError* error = nullptr;
    // Looks the node up by name for each use and casts it to the integer interface that the calls
    // below take.
    auto integer = [&](const char* name) { return ARV_GC_INTEGER(theirs.Node(name)); };
    const gint64 before = arv_gc_integer_get_value(integer("PayloadSize"), &error);
    ASSERT_FALSE(error) << error->message;
    EXPECT_GT(before, 0) << "Aravis computes PayloadSize";

    arv_gc_integer_set_value(integer("Width"), 320, &error);
    // Checked after each call, both to stop at the step that failed and because the next call
    // needs an error that is still null.
    ASSERT_FALSE(error) << error->message;
    arv_gc_integer_set_value(integer("Height"), 200, &error);
    ASSERT_FALSE(error) << error->message;
    arv_gc_enumeration_set_string_value(ARV_GC_ENUMERATION(theirs.Node("PixelFormat")), "Mono16", &error);
    ASSERT_FALSE(error) << error->message;
    const gint64 plain = arv_gc_integer_get_value(integer("PayloadSize"), &error);
    ASSERT_FALSE(error) << error->message;
    // 320 columns by 200 rows at two bytes per Mono16 pixel make 128000 bytes. Aravis must work
    // this out anew from the values just written.
    EXPECT_EQ(plain, 320 * 200 * 2);

    arv_gc_boolean_set_value(ARV_GC_BOOLEAN(theirs.Node("ChunkModeActive")), TRUE, &error);
    ASSERT_FALSE(error) << error->message;
    const gint64 chunked = arv_gc_integer_get_value(integer("PayloadSize"), &error);
    ASSERT_FALSE(error) << error->message;
    EXPECT_GT(chunked, plain) << "chunk mode reserves room for the chunk data";

    // The new maps read the same registers through sim_, so both engines must now show the written
    // geometry and format.
    EXPECT_GT(Compare(), 40u) << "after the writes";
}

#else

// Keeps the name of the fixture, so the instantiation below also compiles without Aravis and the
// cameras show up as skipped tests instead of vanishing.
class SimCameraInAravis : public ::testing::TestWithParam<Camera> {};

TEST_P(SimCameraInAravis, BothEnginesSeeTheSameFeatures) {
    GTEST_SKIP() << "Aravis (libaravis-dev) was not found when this test was built";
}

#endif

INSTANTIATE_TEST_SUITE_P(Cameras, SimCameraInAravis, ::testing::ValuesIn(kCameras),
                         [](const ::testing::TestParamInfo<Camera>& info) {
                             // The serial number becomes the end of the test's name, which lets a
                             // single camera be chosen with a filter.
                             return std::string(info.param.serial);
                         });

} // namespace
