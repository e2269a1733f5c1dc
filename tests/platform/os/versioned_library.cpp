#include "os/ModuleVersion.h"

ZK_MODULE_VERSION(2, 41, 0, 1234)

extern "C" __attribute__((visibility("default"))) int zk_test_versioned_answer() { return 42; }
