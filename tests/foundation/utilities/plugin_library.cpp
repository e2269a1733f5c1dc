// A plug-in for the dynamic-library tests.
#include "os/ModuleVersion.h"

#ifdef ZK_TEST_PLUGIN_VERSIONED
ZK_MODULE_VERSION(3, 1, 4, 15)
#endif

extern "C" __attribute__((visibility("default"))) int zk_test_plugin_answer() {
    return 42;
}
