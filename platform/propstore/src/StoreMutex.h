// The store's internal mutex. Every store operation takes it once or more for
// a short look-up or copy, on the application's, the driver's and the
// producer's threads, so its free path is what every operation pays: a brief
// mutex (one compare-and-swap to take it and one exchange to give it back,
// inline; a short spin, then a sleep on the word only when it is taken).
#pragma once

#include "os/BriefMutex.h"

namespace zkprop {

using StoreMutex = zkos::BriefMutex;

} // namespace zkprop
