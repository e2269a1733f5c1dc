// The version the driver reports for itself (read back by GetModuleVersionString).
#include "os/ModuleVersion.h"

ZK_MODULE_VERSION(1, 0, 0, 0)
