// The catalogue validator (see validate.cpp).
#pragma once

#include <string>
#include <vector>

namespace orx {

// Walks the directory and every table of the model in its load state and
// returns one line per disagreement; empty when the model is sound.
std::vector<std::string> PanelValidate();

// Parameters of types 3 to 11 over the directory in its order (page 127's
// table counted for each of its entries): the length of the full transfer's
// parameter list.
int PanelTransferCount() noexcept;

}  // namespace orx
