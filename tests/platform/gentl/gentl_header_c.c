/* Compiles the GenTL headers as C and reports the sizes C sees. */
#include "gentl/GenTL.h"
#include "gentl/GenTLExtensions.h"

#include <stddef.h>

_Static_assert(sizeof(ZK_BUFFER_INFO_FULL) == ZK_BUFFER_INFO_FULL_SIZE, "BUFFER_INFO_FULL block size");
/* Catches fields that moved inside the block while its total size stayed the same. */
_Static_assert(offsetof(ZK_BUFFER_INFO_FULL, chunkLayoutID) == 208, "BUFFER_INFO_FULL layout");

int zk_gentl_header_c_sizes(size_t* sizes, size_t count);

/* The order of the array is a contract with the C++ test, which compares by index. A smaller count
   shortens the copy, and the return value is the number of entries written. */
int zk_gentl_header_c_sizes(size_t* sizes, size_t count) {
    const size_t all[] = {sizeof(ZK_BUFFER_INFO_FULL),         sizeof(ZK_BUFFER_PART_INFO_FULL),
                          sizeof(SINGLE_CHUNK_DATA),           sizeof(DS_BUFFER_INFO_STACKED),
                          sizeof(DS_BUFFER_PART_INFO_STACKED), sizeof(bool8_t)};
    size_t n = sizeof(all) / sizeof(all[0]);
    if (count < n)
        n = count;
    for (size_t i = 0; i < n; ++i)
        sizes[i] = all[i];
    return (int)n;
}
