// Selector relations: which features a node selects and which select it.
#pragma once

#include "genapi/IBase.h"

namespace GenApi_3_1 {

struct ISelector : virtual public IBase {
    virtual bool IsSelector() const = 0;
    virtual void GetSelectedFeatures(FeatureList_t& Features) const = 0;
    virtual void GetSelectingFeatures(FeatureList_t& Features) const = 0;
};

} // namespace GenApi_3_1
