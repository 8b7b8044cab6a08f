// The simulated board as the board server drives it for a socket peer: the
// peer's 4-byte requests ([op, offset, high, low], portio.h) carried out on
// the board's ports, any offset and value, in any order, mid-transfer or
// not, with blocks and flags waiting on the machine side.
//
// Input: the number of blocks the machine has queued (0..3) and their 256
// bytes each, the flag bits it has raised (two bytes), then the requests
// until the input ends or one has an op that is neither read nor write (the
// server drops such a peer).
#include <portio.h>
#include <sim_board.h>

#include "fuzz/support/fuzz_input.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    sim::BoardPowerOn();
    fuzz::Input in(data, size);
    const int blocks = in.U8() % 4;
    for (int i = 0; i < blocks; ++i) {
        sim::BoardBlock block{};
        const auto bytes = in.Take(block.size());
        std::copy(bytes.begin(), bytes.end(), block.begin());
        sim::MachineQueueBlock(block);
    }
    sim::MachineRaiseFlags(in.U16());

    while (in.Left() >= 4) {
        const std::uint8_t op = in.U8();
        const auto port = static_cast<unsigned short>(PORT_BASE + in.U8());
        const std::uint16_t value = in.U16();
        if (op == PORT_UNIX_OP_READ) {
            (void)sim::BoardIn(port);
        } else if (op == PORT_UNIX_OP_WRITE) {
            sim::BoardOut(port, value);
        } else {
            break;
        }
    }
    // What the host wrote, as the machine side takes it.
    while (sim::MachineTakeBlock(0).has_value()) {
    }
    while (sim::MachineTakeLongWrite().has_value()) {
    }
    return 0;
}
