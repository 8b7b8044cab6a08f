// The poll cycle (LinkPollOnce) with every port read answered from the
// input: flag words, transfer status (busy, ready, byte-wide, completion) and
// the data words of received blocks, in whatever order and length the board
// gives them. The handlers' replies go out through the same board.
//
// Input: the test clock's step (one byte: ms per tick reading, 0..15), the
// number of poll cycles (one byte: 1..32), the waiting request (as in the
// receive_block target: reply code byte, storage size two bytes), then the
// port words. Cycles stop early once the words are used up.
#include "dialogue/dialogue_private.h"
#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/fuzz_link.h"
#include "fuzz/support/fuzz_port.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const HWND window = fuzz::LinkSetUp();
    fuzz::Input in(data, size);
    fuzz::ResetModule(in.U8() % 16);
    const int cycles = 1 + in.U8() % 32;

    const std::size_t pick = in.U8();
    const std::size_t capacity = in.U16() % 1024;
    const auto codes = fuzz::TableCodes();
    auto* storage = static_cast<std::uint8_t*>(std::malloc(capacity));
    if (pick != 0 && storage != nullptr) {
        (void)orx::ReplyOutputInstall(
            orx::ReplyOutput{codes[(pick - 1) % codes.size()], storage, capacity});
    }

    fuzz::PortFeed(in.Rest());
    for (int i = 0; i < cycles; ++i) {
        (void)LinkPollOnce(window);
        fuzz::DrainQueue();
        if (!fuzz::PortFedLeft()) break;
    }

    fuzz::PortFeed({});
    orx::ReplyOutputRestore(orx::ReplyOutput{});
    std::free(storage);
    return 0;
}
