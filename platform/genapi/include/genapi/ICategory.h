// A category: a named list of features.
#pragma once

#include "genapi/IValue.h"

namespace GenApi_3_1 {

struct ICategory : virtual public IValue {
    virtual void GetFeatures(FeatureList_t& Features) const = 0;
};

} // namespace GenApi_3_1
