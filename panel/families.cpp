// families.cpp: the one place where the panel's page families plug their
// routines in. Each family adds its line.
#include "panel/families.h"

namespace orx {

int PanelPlugFamilies() noexcept {
    int missing = 0;
    return missing;
}

}  // namespace orx
