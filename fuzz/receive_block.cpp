// Received blocks and multi-block sequences into LinkReceiveBlock, with every
// handler installed and, when the input asks, a request waiting whose reply
// may write into the caller's storage.
//
// Input: a waiting request (one byte: 0 none, else the reply code of the
// table row it names; two bytes: its storage's size, 0..1023), then blocks
// until the input ends. A block is a mode byte and then either
//   raw (mode bit 0): the block image as it stands, up to 256 bytes; or
//   built: the code (a table row; or, past the table, two raw bytes), the
//   block word, the system and transaction words, the data length (0..243)
//   and the data bytes (mode bit 2: one byte repeated), with the wait bit
//   from mode bit 1 and the checksum put right.
#include "dialogue/dialogue_private.h"
#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/fuzz_link.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr int kMaxBlocks = 400;  // more than a whole work buffer's worth

Block NextBlock(fuzz::Input& in) {
    Block block{};
    const std::uint8_t mode = in.U8();
    if ((mode & 1) != 0) {
        const auto image = in.Take(kBlockSize);
        std::memcpy(block.data(), image.data(), image.size());
        return block;
    }
    const auto codes = fuzz::TableCodes();
    const std::size_t pick = in.U8();
    std::uint16_t code = pick < codes.size() ? codes[pick] : in.U16();
    if ((mode & 2) != 0) code |= kWaitBit;
    const std::uint16_t blockWord = in.U16();
    const std::uint16_t system = in.U16();
    const std::uint16_t transaction = in.U16();
    const int length = kBlockHeaderLength + static_cast<int>(in.U8() % (kBlockDataMax + 1));
    const std::size_t dataBytes = static_cast<std::size_t>(length - kBlockHeaderLength);
    if ((mode & 4) != 0) {
        std::memset(block.data() + 11, in.U8(), dataBytes);
    } else {
        const auto data = in.Take(dataBytes);
        std::memcpy(block.data() + 11, data.data(), data.size());
    }
    auto put16 = [&block](int at, std::uint16_t v) {
        block[at] = static_cast<std::uint8_t>(v >> 8);
        block[at + 1] = static_cast<std::uint8_t>(v);
    };
    block[0] = static_cast<std::uint8_t>(length);
    put16(3, code);
    put16(5, blockWord);
    put16(7, system);
    put16(9, transaction);
    put16(length + 1, BlockChecksum(std::span<const std::uint8_t>(block).subspan(1, length)));
    return block;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const HWND window = fuzz::LinkSetUp();
    fuzz::ResetModule();
    fuzz::Input in(data, size);

    // The waiting request's storage, exactly as large as the caller made it.
    const std::size_t pick = in.U8();
    const std::size_t capacity = in.U16() % 1024;
    const auto codes = fuzz::TableCodes();
    auto* storage = static_cast<std::uint8_t*>(std::malloc(capacity));
    if (pick != 0 && storage != nullptr) {
        (void)orx::ReplyOutputInstall(
            orx::ReplyOutput{codes[(pick - 1) % codes.size()], storage, capacity});
    }

    for (int i = 0; i < kMaxBlocks && !in.Empty(); ++i) {
        Block block = NextBlock(in);
        (void)LinkReceiveBlock(block, window);
        fuzz::DrainQueue();
    }

    orx::ReplyOutputRestore(orx::ReplyOutput{});
    std::free(storage);
    return 0;
}
