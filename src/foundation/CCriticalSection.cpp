#include "foundation/CCriticalSection.h"

namespace zk {

CCriticalSection& GlobalCriticalSection() {
    // Built on first use; the language makes that thread-safe.
    static CCriticalSection section;
    return section;
}

} // namespace zk
