// The version the host library reports.
#include "os/ModuleVersion.h"

ZK_MODULE_VERSION(1, 0, 0, 0)
