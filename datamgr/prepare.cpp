// prepare.cpp: the transfer preparation.
#include "datamgr/prepare.h"

#include <cstdio>

namespace orx {

// Not built yet: says so once and changes nothing.
void TransferPrepare() noexcept {
    static const bool said =
        (std::fputs("ORX: transfer preparation is not built yet\n", stderr), true);
    (void)said;
}

}  // namespace orx
