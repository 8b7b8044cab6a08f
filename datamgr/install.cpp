// install.cpp: the data manager's routines in their panel hooks and its
// handlers in the link's message table. Each part of the area adds its line.
#include "datamgr/datamgr.h"

namespace orx {

int DatamgrInstall() noexcept {
    int missing = 0;
    return missing;
}

}  // namespace orx
