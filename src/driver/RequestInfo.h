// The switches of "RequestInfo": which information a request carries.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace zk {

// A function that fetches an information value; kept as the switch's
// pointer attribute (the built-in switches have none).
using RequestInfoFetchFunction = void (*)();

struct RequestInfoEntry {
    std::string name;
    uint32_t flags;
    int32_t defaultValue; // 0 Off, 1 On
    RequestInfoFetchFunction fetch;
};

// Keyed by the info id, which is also the switch's position in "RequestInfo"
// and the position of the matching entry of a request's "Info" list.
using RequestInfoMap = std::map<uint16_t, RequestInfoEntry>;

} // namespace zk
