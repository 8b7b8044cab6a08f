// install.cpp: the data manager's routines in their panel hooks and its
// handlers in the link's message table. Each part of the area adds its line.
#include "datamgr/datamgr.h"

#include "datamgr/remote.h"
#include "datamgr/kinds.h"
#include "datamgr/page_routines.h"
#include "datamgr/sites.h"
#include "panel/panel.h"

namespace orx {

int DatamgrInstall() noexcept {
    int missing = 0;
    missing += DatamgrPlugSites();
    missing += LinkInstallHandler(MessageCode(7, 67), OnS7F67) != 0 ? 1 : 0;
    PanelPlugChangeMarker(ChangeMarker);
    missing += PlugKindRoutines();
    missing += PlugPageRoutines();
    return missing;
}

}  // namespace orx
