// Marks the host library's public interface; everything else stays hidden.
#pragma once

#if defined(ZKHOST_BUILDING_LIBRARY)
#define ZKHOST_API __attribute__((visibility("default")))
#else
#define ZKHOST_API
#endif
