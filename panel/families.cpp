// families.cpp: the one place where the panel's page families plug their
// routines in. Each family adds its line.
#include "panel/families.h"

#include "panel/access.h"
#include "panel/device.h"
#include "panel/service_pages.h"
#include "panel/sort.h"

namespace orx {

int PanelPlugFamilies() noexcept {
    int missing = 0;
    missing += PanelPlugSortPages();
    missing += PanelPlugDevicePages();
    missing += PlugAccessRoutines();
    missing += PlugServicePageRoutines();
    return missing;
}

}  // namespace orx
