/*
 * Maps a status to another code through a table indexed by -1001 - status, so -1003 takes slot 2
 * and gives -2126.
 */
#include "zkGenTL/Consumer/GenICamGenTLInterim.h"

namespace zk {

int32_t TranslateGenTLError(int32_t status) {
    static const int32_t table[] = {-2124, -2104, -2126, -2102, -2140, -2108, -2108, -2124,
                                    -2108, -2136, -2134, -2135, -2138, -2127, -2112, -2123,
                                    -2014, -2138, -2112, -2147, -2147, -2146};
    if (status <= -1001 && status >= -1022)
        return table[-1001 - status];
    return status;
}

} // namespace zk
