// The standard GenICam features a GenTL device function object relies on,
// bound from the remote device's node map: Width, Height, PixelFormat,
// PayloadSize, AcquisitionMode with its entry "Continuous", and the
// AcquisitionStart and AcquisitionStop commands. Binding records what is
// missing and what cannot be read; the device function object decides what
// that means for the device.
//
// Thread safety: bound while the device is opened; read afterwards.
#pragma once

#include "genapi/Pointer.h"

#include <map>
#include <string>

namespace zk {

class StandardFeatureSet {
public:
    StandardFeatureSet();
    ~StandardFeatureSet();
    StandardFeatureSet(const StandardFeatureSet&) = delete;
    StandardFeatureSet& operator=(const StandardFeatureSet&) = delete;

    // Binds the features of the node map (not owned), forgetting those of
    // an earlier one. Throws nothing.
    void Bind(GenApi::INodeMap* nodeMap);
    // True when every feature is there and could be read.
    bool IsEmpty() const { return missing.empty() && unreadable.empty(); }

    // Feature name to the message that says it is missing, and to the
    // reason it could not be read.
    std::map<std::string, std::string> missing;
    std::map<std::string, std::string> unreadable;
    GenApi::INodeMap* nodeMap = nullptr;
    GenApi::CIntegerPtr Width;
    GenApi::CIntegerPtr Height;
    GenApi::CEnumerationPtr PixelFormat;
    GenApi::CIntegerPtr PayloadSize;
    GenApi::CEnumerationPtr AcquisitionMode;
    GenApi::CEnumEntryPtr AcquisitionModeContinuous;
    GenApi::CCommandPtr AcquisitionStart;
    GenApi::CCommandPtr AcquisitionStop;

private:
    void Reset();
    // Binds one feature; `check` reads its value as text with verification.
    template <class Pointer>
    void BindFeature(Pointer& feature, const char* name, bool check);
};

} // namespace zk
