// Zipped description files.
#pragma once

#include <cstddef>
#include <string>

namespace GenApi_3_1::detail {

// The largest description an archive may inflate to. Real files are below
// 2 MiB; the limit stops archives that inflate without end.
constexpr size_t kMaxInflatedDescription = 64u << 20;

// The text of the archive's description: its first entry whose name ends in
// ".xml" (any case). Refuses archives that do not open, hold no such entry or
// inflate beyond kMaxInflatedDescription, with a RuntimeException.
std::string ExtractDescriptionFromZip(const void* data, size_t size);

} // namespace GenApi_3_1::detail
