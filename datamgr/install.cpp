// install.cpp: the data manager's routines in their panel hooks and its
// handlers in the link's message table. Each part of the area adds its line.
#include "datamgr/datamgr.h"

#include "datamgr/sites.h"

namespace orx {

int DatamgrInstall() noexcept {
    int missing = 0;
    missing += DatamgrPlugSites();
    return missing;
}

}  // namespace orx
