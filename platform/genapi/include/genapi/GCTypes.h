// Basic GenICam types: strings and string lists.
//
// The engine lives in versioned namespaces (GenICam_3_1, GenApi_3_1) as the
// GenICam standard's own libraries do; the aliases GenICam and GenApi are what
// callers write.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace GenICam_3_1 {

using gcstring = std::string;
using gcstring_vector = std::vector<gcstring>;

} // namespace GenICam_3_1

namespace GenICam = GenICam_3_1;

namespace GenApi_3_1 {
using GenICam::gcstring;
using GenICam::gcstring_vector;
} // namespace GenApi_3_1

namespace GenApi = GenApi_3_1;
