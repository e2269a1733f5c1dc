// The own pixel loops of the channel split and mirror filters: one OpenMP
// iteration per line, static schedule, on the run time's default team.
#pragma once

namespace zk {

#if defined(ZK_SANITIZER_THREAD)
// ThreadSanitizer does not see the synchronisation inside libgomp; the
// sanitizer build runs the lines on the calling thread.
inline constexpr bool kParallelLines = false;
#else
inline constexpr bool kParallelLines = true;
#endif

// body(line) for every line 0 .. lines-1; the body must not throw. With
// `parallel` false the lines run on the calling thread.
template <class Body>
void ForEachLine(int lines, const Body& body, bool parallel = true) {
#pragma omp parallel for schedule(static) if (kParallelLines && parallel)
    for (int y = 0; y < lines; ++y)
        body(y);
}

} // namespace zk
