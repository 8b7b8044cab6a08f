// prepare.h: the transfer preparation, run before every full parameter list
// is built, which repairs settings that contradict each other or the machine
// configuration so that the handler never receives such a set.
#pragma once

namespace orx {

// Applies the repair rules to the panel model, writing values directly: no
// check or after-change routine runs and nothing is sent. Idempotent.
void TransferPrepare() noexcept;

}  // namespace orx
