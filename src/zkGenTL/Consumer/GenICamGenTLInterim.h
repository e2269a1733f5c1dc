// What the GenICam adapter needs of GenTL access until that lands: the
// transport-layer error family and the translation of GenTL status codes.
#pragma once

#include "foundation/Ezk.h"

#include <cstdint>
#include <string>

namespace zk {

// A failed GenTL call below the node map; the code is the GenTL status.
class ETransportLayer : public Ezk {
public:
    ETransportLayer(std::string message, int code)
        : Ezk(std::move(message), code) {}
};

// GenTL codes (-1022..-1001) as the driver's status codes; every other value
// unchanged.
int32_t TranslateGenTLError(int32_t status);

} // namespace zk
