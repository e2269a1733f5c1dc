// The image-processing steps this build contains, by their key in the
// processing chain (driver/ProcessingChain.h). The driver object asks for
// each built-in key while it builds its chain; a key whose step is not part
// of the build gives null and the chain is linked without it.
#pragma once

#include <cstdint>

namespace zk {

class CDriver;
class CFuncObj;

// A new step for the driver (owned by the caller), or null. The Bayer
// conversion step takes the Bayer option, the decoupler the buffer step it
// hands by-passed requests to. A step's constructor may throw.
CFuncObj* CreateImageProcessingStep(int32_t key, CDriver* driver, int32_t bayerOption, CFuncObj* bufferStep);

} // namespace zk
