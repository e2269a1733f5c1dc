extern "C" __attribute__((visibility("default"))) int zk_test_unversioned_answer() { return 7; }
