#include "driver/ProcessingChain.h"

#include <algorithm>

namespace zk {

const std::vector<int32_t>& BaseChainKeys() {
    static const std::vector<int32_t> keys = {
        cpDevice, cpFormatConvertInternal, cpDefectivePixels, cpDarkCurrent, cpFlatField, cpMirror,
        cpBayer,  cpFormatConvert,         cpBuffer};
    return keys;
}

const std::vector<CustomFuncObjRecord>& BuiltInInsertions() {
    static const std::vector<CustomFuncObjRecord> insertions = {
        {nullptr, cpFormatConvertInternal, cpFormatReinterpreter},
        {nullptr, cpBayer, cpSoftScaler},
        {nullptr, cpBayer, cpLUT},
        {nullptr, cpSoftScaler, cpRotation},
        {nullptr, cpBayer, cpColorTwist},
        {nullptr, cpFlatField, cpGainOffsetKnee},
        {nullptr, cpSoftScaler, cpWatermark},
        {nullptr, cpGainOffsetKnee, cpPolarizedDataExtraction},
        {nullptr, cpSoftScaler, cpChannelSplit},
        {nullptr, cpDevice, cpDecoupler},
    };
    return insertions;
}

std::vector<int32_t> BuiltInChainOrder(bool withDecoupler) {
    // The insertions replayed on the keys alone: each goes directly behind
    // the key it names, as the chain assembly links the objects.
    std::vector<int32_t> order = BaseChainKeys();
    for (const CustomFuncObjRecord& insertion : BuiltInInsertions()) {
        if (insertion.key == cpDecoupler && !withDecoupler)
            continue;
        const auto after = std::find(order.begin(), order.end(), insertion.afterKey);
        order.insert(after + 1, insertion.key);
    }
    return order;
}

} // namespace zk
