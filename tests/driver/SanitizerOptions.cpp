// The buffer tests ask the heap for more than any machine has, to see the
// failure reported; the sanitizers' allocators must then answer null as the
// system's does instead of stopping the process. The sanitizer runtime looks
// these up at run time, so they must be visible although the build hides
// symbols by default.
#if defined(ZK_SANITIZER_ADDRESS)
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}
#elif defined(ZK_SANITIZER_THREAD)
extern "C" __attribute__((visibility("default"), used)) const char* __tsan_default_options() {
    return "allocator_may_return_null=1";
}
#endif
