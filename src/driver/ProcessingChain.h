// The positions of a driver object's processing chain.
//
// Every element of the chain is entered in the driver's position map under a
// key. The keys name insertion points, not the order of execution: the base
// chain is linked directly (device 0, internal format conversion 2, defective
// pixels 4, dark current 5, flat field 6, mirror 8, Bayer 10, format
// conversion 13, buffer 18), and every further step goes directly behind the
// element of a given key. A request then passes the elements in this order:
//
//   device, decoupler, internal format conversion, format reinterpreter,
//   defective pixels, dark current, flat field, gain/offset/knee, polarised
//   data extraction, mirror, Bayer, colour twist, LUT, soft scaler, channel
//   split, watermark, rotation, format conversion, buffer.
//
// A step that this build does not contain keeps its key: the steps that are
// present are linked in the order above, so the chain is the same with and
// without the missing ones.
#pragma once

#include <cstdint>
#include <vector>

namespace zk {

class CFuncObj;

enum TChainPosition : int32_t {
    cpDevice = 0,
    cpDecoupler = 1,
    cpFormatConvertInternal = 2,
    cpFormatReinterpreter = 3,
    cpDefectivePixels = 4,
    cpDarkCurrent = 5,
    cpFlatField = 6,
    cpLUT = 7,
    cpMirror = 8,
    cpGainOffsetKnee = 9,
    cpBayer = 10,
    cpColorTwist = 11,
    cpSoftScaler = 12,
    cpFormatConvert = 13,
    cpWatermark = 14,
    cpChannelSplit = 15,
    cpPolarizedDataExtraction = 16,
    cpRotation = 17,
    cpBuffer = 18
};

// A step that goes directly behind the element of `afterKey` and is entered
// under `key`. The driver takes the object over when it is handed in.
struct CustomFuncObjRecord {
    CFuncObj* object = nullptr;
    int32_t afterKey = 0;
    int32_t key = 0;
};

// The keys of the base chain, in the order they are linked.
const std::vector<int32_t>& BaseChainKeys();
// The insertions behind the base chain, in the order they are made (the
// decoupler, which exists only with user-controlled image processing, last);
// `object` is null.
const std::vector<CustomFuncObjRecord>& BuiltInInsertions();
// The built-in keys in the order a request passes their elements: the base
// chain with every insertion made, the decoupler's only when asked for.
std::vector<int32_t> BuiltInChainOrder(bool withDecoupler);

} // namespace zk
