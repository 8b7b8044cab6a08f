// handler_families.cpp: every message family of the simulator, in one table.
#include "sim/handler/handler_family.h"

namespace sim {

const HandlerFamily* const kHandlerFamilies[] = {
    &kConnectionFamily, &kParameterFamily, &kTransferFamily, &kDownloadFamily, nullptr,
};

}  // namespace sim
