// The identity of one producer file; the build gives each file its values.
#include "../src/Variant.h"

#include "os/ModuleVersion.h"

ZK_MODULE_VERSION(1, 0, 0, 0)

namespace zksim {

const Variant kVariant = {ZKSIM_ID,     ZKSIM_MAKER != 0, ZKSIM_MAJOR, ZKSIM_MINOR,
                          ZKSIM_TLTYPE, ZKSIM_VENDOR,     ZKSIM_MODEL, "1.0.0"};

} // namespace zksim
