#include "driver/StandardFeatureSet.h"

#include "foundation/FormatString.h"
#include "genapi/GCException.h"

namespace zk {

StandardFeatureSet::StandardFeatureSet() = default;

StandardFeatureSet::~StandardFeatureSet() {
    Reset();
}

void StandardFeatureSet::Reset() {
    Width = nullptr;
    Height = nullptr;
    PixelFormat = nullptr;
    PayloadSize = nullptr;
    AcquisitionMode = nullptr;
    AcquisitionModeContinuous = nullptr;
    AcquisitionStart = nullptr;
    AcquisitionStop = nullptr;
}

template <class Pointer>
void StandardFeatureSet::BindFeature(Pointer& feature, const char* name, bool check) {
    try {
        feature = nodeMap ? nodeMap->GetNode(name) : nullptr;
    } catch (...) {
        feature = nullptr;
    }
    if (!feature.IsValid()) {
        missing[name] = FormatString("Feature '%s' is not available", name);
        return;
    }
    if (!check)
        return;
    try {
        (void)feature->ToString(true);
    } catch (const GenICam::GenericException& e) {
        unreadable[name] = e.GetDescription();
    } catch (...) {
        unreadable[name] = "Unknown reason";
    }
}

void StandardFeatureSet::Bind(GenApi::INodeMap* map) {
    // A feature of an earlier node map must not stay bound, nor its reason.
    Reset();
    nodeMap = map;
    missing.clear();
    unreadable.clear();
    BindFeature(Width, "Width", true);
    BindFeature(Height, "Height", true);
    BindFeature(PixelFormat, "PixelFormat", true);
    BindFeature(PayloadSize, "PayloadSize", true);
    BindFeature(AcquisitionMode, "AcquisitionMode", true);
    if (AcquisitionMode.IsValid()) {
        try {
            AcquisitionModeContinuous = AcquisitionMode->GetEntryByName("Continuous");
        } catch (...) {
            AcquisitionModeContinuous = nullptr;
        }
        if (!AcquisitionModeContinuous.IsValid())
            missing["AcquisitionMode_Continuous"] = "AcquisitionMode 'Continuous' is not available";
    }
    BindFeature(AcquisitionStart, "AcquisitionStart", false);
    BindFeature(AcquisitionStop, "AcquisitionStop", false);
}

} // namespace zk
