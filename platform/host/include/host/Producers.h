// A look at the GenTL producers the driver will search, so that a user whose
// producer is broken learns why its devices are missing.
//
// The producers are the files "*.cti" (any case) in the folders of
// GENICAM_GENTL64_PATH, split at ':' and ';', as the driver finds them. Each
// is loaded, initialised, asked for its interfaces and devices and unloaded
// again; call it before the driver is loaded.
#pragma once

#include "host/Export.h"

#include <string>
#include <vector>

namespace zkhost {

struct ZKHOST_API ProducerProblem {
    std::string path;   // the file or folder
    std::string reason; // "not a shared library", "lacks the export GCGetInfo", "no devices", ...
};

struct ZKHOST_API ProducerSurvey {
    bool pathEmpty = false;                // GENICAM_GENTL64_PATH is unset or names no folder
    std::vector<std::string> usable;       // producers with at least one device
    std::vector<ProducerProblem> problems; // everything skipped, with the reason
};

// Surveys the producers of `searchPath` (the value of GENICAM_GENTL64_PATH).
ZKHOST_API ProducerSurvey SurveyProducers(const std::string& searchPath);
// The same for the variable of this process.
ZKHOST_API ProducerSurvey SurveyProducers();

} // namespace zkhost
