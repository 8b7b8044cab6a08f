// The catalogue validator (see validate.cpp).
#pragma once

#include "panel/panel.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orx {

// Walks the directory and every table of the model in its load state and
// returns one line per disagreement; empty when the model is sound.
std::vector<std::string> PanelValidate();

// A routine slot the catalogue gives a page and nothing is plugged into.
struct EmptyRoutine {
    std::int16_t page = 0;  // -1: the common after-change routine (the change marker)
    RoutineKind kind = RoutineKind::Enter;
    int key = 0;  // function key index (RoutineKind::Key only)
};

// Walks the directory and lists every catalogued routine slot still empty:
// enter, refresh, check, the page's own after-change routine, each key of
// the key list that still answers kPanelNotBuilt (not page 131's entry 0,
// which stays empty), and the common after-change routine when a parameter
// refers to it. Pages in directory
// order, each page once.
std::vector<EmptyRoutine> PanelEmptyRoutines();
// "page 106 key 2", "page 123 check", "change marker".
std::string PanelRoutineName(const EmptyRoutine& r);

// Parameters of types 3 to 11 over the directory in its order (page 127's
// table counted for each of its entries): the length of the full transfer's
// parameter list.
int PanelTransferCount() noexcept;

}  // namespace orx
