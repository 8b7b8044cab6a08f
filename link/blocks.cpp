// blocks.cpp: message blocks, the message table, sending and routing.
//
// Sections
//   1. the message table
//   2. table look-up and handler installation
//   3. the transaction counter
//   4. block layout and checksum
//   5. sending
//   6. receiving and dispatch
#include "link/link.h"
#include "link/trace.h"

#include <algorithm>
#include <cstring>

// ---------------------------------------------------------------------------
// 1. the message table
// ---------------------------------------------------------------------------
std::uint16_t LinkNoAction(Block& /*block*/, MessageDesc& /*desc*/, std::uint16_t /*blockWord*/,
                           HWND /*window*/) {
    return 0;
}

namespace {

using D = Direction;

// One list per stream slot, in table order, each ended by a code-0 row.
// Direction: 1 link level (stream 0), 2 host only (received: no action),
// 3 handler only (the send refuses it), 4 either way. W = 1: the message
// expects a reply and goes out with the wait bit. Handler: LinkNoAction for
// the rows the host takes no action on; nullptr for the rows whose handler
// the dialogue installs (LinkInstallHandler) when the module loads.
constexpr MessageHandler kInstalled = nullptr;

constexpr auto kStream0 = std::to_array<MessageEntry>({
    //  code    direction     W  spare handler
    {0x0065, D::LinkLevel, 1, 0, LinkNoAction},  // S0F101
    {0x0066, D::LinkLevel, 1, 0, LinkNoAction},  // S0F102
    {0x0067, D::LinkLevel, 1, 0, LinkNoAction},  // S0F103
    {0x0068, D::LinkLevel, 1, 0, LinkNoAction},  // S0F104
    {0x0069, D::LinkLevel, 1, 0, LinkNoAction},  // S0F105
    {0, D{}, 0, 0, nullptr},                     // end of stream 0
});

constexpr auto kStream1 = std::to_array<MessageEntry>({
    {0x0141, D::Both, 1, 0, kInstalled},         // S1F65   identification
    {0x0142, D::Both, 0, 0, kInstalled},         // S1F66
    {0x0143, D::Both, 0, 0, kInstalled},         // S1F67
    {0x0165, D::HostOnly, 1, 0, LinkNoAction},   // S1F101
    {0x0166, D::HandlerOnly, 0, 0, kInstalled},  // S1F102
    {0, D{}, 0, 0, nullptr},                     // end of stream 1
});

constexpr auto kStream2 = std::to_array<MessageEntry>({
    {0x0265, D::HostOnly, 1, 0, LinkNoAction},   // S2F101
    {0x0266, D::HandlerOnly, 0, 0, kInstalled},  // S2F102
    {0x0267, D::HostOnly, 1, 0, LinkNoAction},   // S2F103
    {0x0268, D::HandlerOnly, 0, 0, kInstalled},  // S2F104
    {0x0269, D::HandlerOnly, 1, 0, kInstalled},  // S2F105  start report
    {0x026A, D::HostOnly, 0, 0, LinkNoAction},   // S2F106
    {0x026B, D::HandlerOnly, 1, 0, kInstalled},  // S2F107  stop report
    {0x026C, D::HostOnly, 0, 0, LinkNoAction},   // S2F108
    {0x026F, D::HostOnly, 1, 0, LinkNoAction},   // S2F111
    {0x0270, D::HandlerOnly, 0, 0, kInstalled},  // S2F112
    {0x0273, D::HostOnly, 1, 0, LinkNoAction},   // S2F115
    {0x0274, D::HandlerOnly, 0, 0, kInstalled},  // S2F116
    {0x0275, D::HandlerOnly, 1, 0, kInstalled},  // S2F117  lot end report
    {0x0276, D::HostOnly, 0, 0, LinkNoAction},   // S2F118
    {0x0277, D::HostOnly, 1, 0, LinkNoAction},   // S2F119
    {0x0278, D::HandlerOnly, 0, 0, kInstalled},  // S2F120
    {0x0283, D::HostOnly, 1, 0, LinkNoAction},   // S2F131
    {0x0284, D::HandlerOnly, 0, 0, kInstalled},  // S2F132
    {0x0287, D::HandlerOnly, 0, 0, kInstalled},  // S2F135  temperature alarm
    {0x0289, D::HostOnly, 1, 0, LinkNoAction},   // S2F137
    {0x028A, D::HandlerOnly, 0, 0, kInstalled},  // S2F138
    {0x028D, D::HostOnly, 1, 0, LinkNoAction},   // S2F141
    {0x028E, D::HandlerOnly, 0, 0, kInstalled},  // S2F142
    {0x028F, D::HostOnly, 1, 0, LinkNoAction},   // S2F143
    {0x0290, D::HandlerOnly, 0, 0, kInstalled},  // S2F144
    {0x0297, D::HandlerOnly, 0, 0, kInstalled},  // S2F151  display change
    {0x0299, D::HandlerOnly, 1, 0, kInstalled},  // S2F153
    {0x029A, D::HostOnly, 0, 0, LinkNoAction},   // S2F154
    {0x029B, D::Both, 1, 0, kInstalled},         // S2F155  page set
    {0x029C, D::Both, 0, 0, kInstalled},         // S2F156
    {0x029D, D::HandlerOnly, 1, 0, kInstalled},  // S2F157
    {0x029E, D::HostOnly, 0, 0, LinkNoAction},   // S2F158
    {0x029F, D::HostOnly, 1, 0, LinkNoAction},   // S2F159
    {0x02A0, D::HandlerOnly, 0, 0, kInstalled},  // S2F160
    {0, D{}, 0, 0, nullptr},                     // end of stream 2
});

constexpr auto kStream5 = std::to_array<MessageEntry>({
    {0x0565, D::HandlerOnly, 0, 0, kInstalled},  // S5F101  alarm
    {0x0567, D::HandlerOnly, 0, 0, kInstalled},  // S5F103  abnormal devices
    {0, D{}, 0, 0, nullptr},                     // end of stream 5
});

constexpr auto kStream6 = std::to_array<MessageEntry>({
    {0x0665, D::HostOnly, 1, 0, LinkNoAction},   // S6F101
    {0x0666, D::HandlerOnly, 0, 0, kInstalled},  // S6F102
    {0x0667, D::HostOnly, 1, 0, LinkNoAction},   // S6F103
    {0x0668, D::HandlerOnly, 0, 0, kInstalled},  // S6F104
    {0x0669, D::HandlerOnly, 0, 0, kInstalled},  // S6F105  statistics notice
    {0, D{}, 0, 0, nullptr},                     // end of stream 6
});

constexpr auto kStream7 = std::to_array<MessageEntry>({
    {0x0717, D::HostOnly, 1, 0, LinkNoAction},   // S7F23   parameter download
    {0x0718, D::HandlerOnly, 0, 0, kInstalled},  // S7F24
    {0x0719, D::HandlerOnly, 1, 0, kInstalled},  // S7F25   parameter upload request
    {0x071A, D::HostOnly, 0, 0, LinkNoAction},   // S7F26
    {0x0741, D::HostOnly, 1, 0, LinkNoAction},   // S7F65   parameter change
    {0x0742, D::HandlerOnly, 0, 0, kInstalled},  // S7F66
    {0x0743, D::Both, 1, 0, kInstalled},         // S7F67   remote parameter access
    {0x0744, D::Both, 0, 0, kInstalled},         // S7F68
    {0, D{}, 0, 0, nullptr},                     // end of stream 7
});

constexpr auto kStream9 = std::to_array<MessageEntry>({
    {0x0901, D::Both, 0, 0, LinkNoAction},  // S9F1
    {0x0903, D::Both, 0, 0, LinkNoAction},  // S9F3
    {0x0905, D::Both, 0, 0, LinkNoAction},  // S9F5
    {0x0907, D::Both, 0, 0, LinkNoAction},  // S9F7
    {0x0909, D::Both, 0, 0, LinkNoAction},  // S9F9
    {0x090B, D::Both, 0, 0, LinkNoAction},  // S9F11
    {0x0965, D::Both, 0, 0, LinkNoAction},  // S9F101
    {0, D{}, 0, 0, nullptr},                // end of stream 9
});

// The rows in use: copies of the lists above whose handlers can be installed.
auto live0 = kStream0;
auto live1 = kStream1;
auto live2 = kStream2;
auto live5 = kStream5;
auto live6 = kStream6;
auto live7 = kStream7;
auto live9 = kStream9;

struct StreamSlot {
    MessageEntry* live;         // the rows in use; nullptr for an empty slot
    const MessageEntry* built;  // the same rows as built
    std::size_t count;          // rows, marker included
};

constexpr int kStreamSlots = 10;  // streams 0..9; 10 and above have no slot
const std::array<StreamSlot, kStreamSlots> kSlots = {{
    {live0.data(), kStream0.data(), kStream0.size()},
    {live1.data(), kStream1.data(), kStream1.size()},
    {live2.data(), kStream2.data(), kStream2.size()},
    {nullptr, nullptr, 0},  // stream 3: empty
    {nullptr, nullptr, 0},  // stream 4: empty
    {live5.data(), kStream5.data(), kStream5.size()},
    {live6.data(), kStream6.data(), kStream6.size()},
    {live7.data(), kStream7.data(), kStream7.size()},
    {nullptr, nullptr, 0},  // stream 8: empty
    {live9.data(), kStream9.data(), kStream9.size()},
}};

// ---------------------------------------------------------------------------
// 2. table look-up and handler installation
// ---------------------------------------------------------------------------
MessageEntry* FindLive(std::uint16_t code) {
    code = static_cast<std::uint16_t>(code & ~kWaitBit);
    const int stream = code >> 8;
    if (stream >= kStreamSlots || kSlots[stream].live == nullptr) return nullptr;
    for (MessageEntry* entry = kSlots[stream].live; entry->code != 0; ++entry) {
        if (entry->code == code) return entry;
    }
    return nullptr;
}

// Handlers are read on the link thread while the host thread may install one.
MessageHandler LoadHandler(MessageEntry& entry) {
    return std::atomic_ref<MessageHandler>(entry.handler).load(std::memory_order_acquire);
}
void StoreHandler(MessageEntry& entry, MessageHandler handler) {
    std::atomic_ref<MessageHandler>(entry.handler).store(handler, std::memory_order_release);
}

}  // namespace

const MessageEntry* LinkFindMessage(std::uint16_t code) {
    return FindLive(code);
}

std::span<const MessageEntry> LinkStreamEntries(int stream) {
    if (stream < 0 || stream >= kStreamSlots || kSlots[stream].live == nullptr) return {};
    return {kSlots[stream].live, kSlots[stream].count};
}

std::uint16_t LinkInstallHandler(std::uint16_t code, MessageHandler handler) {
    MessageEntry* entry = FindLive(code);
    if (entry == nullptr) return 1;
    StoreHandler(*entry, handler);
    return 0;
}

void LinkResetHandlers() {
    for (const StreamSlot& slot : kSlots) {
        for (std::size_t i = 0; i < slot.count; ++i)
            StoreHandler(slot.live[i], slot.built[i].handler);
    }
}

// ---------------------------------------------------------------------------
// 3. the transaction counter
// ---------------------------------------------------------------------------
namespace {
// Shared by the host thread (requests) and the link thread (replies and
// received messages); "take and advance" is one atomic step.
std::atomic<std::uint16_t> transactionCounter{1};
}  // namespace

std::uint16_t LinkTransaction(std::uint16_t value) {
    if (value != 0) {
        transactionCounter.store(value, std::memory_order_relaxed);
        return value;
    }
    return transactionCounter.fetch_add(1, std::memory_order_relaxed);  // wraps 0xFFFF -> 0
}

// ---------------------------------------------------------------------------
// 4. block layout and checksum
// ---------------------------------------------------------------------------
namespace {
std::uint16_t Get16(const Block& block, std::size_t at) {
    return static_cast<std::uint16_t>((block[at] << 8) | block[at + 1]);
}
void Put16(Block& block, std::size_t at, std::uint16_t value) {
    block[at] = static_cast<std::uint8_t>(value >> 8);
    block[at + 1] = static_cast<std::uint8_t>(value & 0xFF);
}
}  // namespace

std::uint16_t BlockChecksum(std::span<const std::uint8_t> bytes) {
    std::uint16_t sum = 0;
    for (const std::uint8_t b : bytes) sum = static_cast<std::uint16_t>(sum + b);
    return static_cast<std::uint16_t>(0u - sum);
}

bool BlockCheckOk(const Block& block) {
    const int length = block[0];
    if (length < kBlockHeaderLength || length > kBlockLengthMax) return false;
    const std::uint16_t expected = BlockChecksum(std::span(block).subspan(1, length));
    return Get16(block, static_cast<std::size_t>(length) + 1) == expected;
}

std::uint16_t LinkBuildBlock(Block& out, const std::uint8_t* chunk, const MessageDesc& desc,
                             std::uint16_t blockWord, int length) {
    const MessageEntry* entry = LinkFindMessage(desc.code);
    if (entry != nullptr && entry->direction == Direction::HandlerOnly) return 1;
    if (length < kBlockHeaderLength || length > kBlockLengthMax) return 2;
    const std::size_t dataBytes = static_cast<std::size_t>(length - kBlockHeaderLength);
    if (chunk == nullptr && dataBytes != 0) return 2;

    const bool linkLevel = entry != nullptr && entry->direction == Direction::LinkLevel;
    const bool wantsReply = entry != nullptr && entry->replyFlag != 0;
    out.fill(0);
    out[0] = static_cast<std::uint8_t>(length);
    Put16(out, 1, 0x0000);  // device word
    Put16(out, 3,
          static_cast<std::uint16_t>((desc.code & ~kWaitBit) | (wantsReply ? kWaitBit : 0)));
    Put16(out, 5, blockWord);
    Put16(out, 7, static_cast<std::uint16_t>(desc.systemHigh | (linkLevel ? 0x8000 : 0)));
    std::uint16_t transaction = 0;
    if (!linkLevel) transaction = desc.transaction != 0 ? desc.transaction : LinkTransaction(0);
    Put16(out, 9, transaction);
    if (dataBytes != 0) std::memcpy(out.data() + kBlockHeaderLength + 1, chunk, dataBytes);
    const auto checksum =
        BlockChecksum(std::span(out).subspan(1, static_cast<std::size_t>(length)));
    Put16(out, static_cast<std::size_t>(length) + 1, checksum);
    return 0;
}

BlockHeader BlockReadHeader(const Block& block) {
    return BlockHeader{
        .length = block[0],
        .code = Get16(block, 3),
        .blockWord = Get16(block, 5),
        .systemHigh = Get16(block, 7),
        .transaction = Get16(block, 9),
    };
}

// ---------------------------------------------------------------------------
// 5. sending
// ---------------------------------------------------------------------------
std::uint16_t LinkSendBlock(const std::uint8_t* chunk, const MessageDesc& desc,
                            std::uint16_t blockWord, int length) {
    Block block;
    const std::uint16_t built = LinkBuildBlock(block, chunk, desc, blockWord, length);
    if (built != 0) return built;
    // A failed write is not reported: the request ends by its reply timeout.
    if (LinkTraceOn()) LinkTraceBlockSending();
    const std::uint16_t written = BoardWriteBlock(block);
    if (LinkTraceOn()) LinkTraceBlock(TraceDirection::Sent, block, written == 0);
    return 0;
}

std::uint16_t LinkSendMessage(const std::uint8_t* data, const MessageDesc& desc,
                              std::int32_t length) {
    if (length < 0) return 2;
    if (length == 0) {
        return LinkSendBlock(data, desc, kEndBit | 1, kBlockHeaderLength) != 0 ? 1 : 0;
    }
    if (data == nullptr) return 2;
    std::uint16_t number = 1;
    for (std::int32_t offset = 0; offset < length; offset += kBlockDataMax) {
        const bool last = offset + kBlockDataMax >= length;
        const int blockLength = last ? length - offset + kBlockHeaderLength : kBlockLengthMax;
        const auto blockWord = static_cast<std::uint16_t>(last ? (kEndBit | number) : number);
        if (LinkSendBlock(data + offset, desc, blockWord, blockLength) != 0) return 1;
        ++number;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// 6. receiving and dispatch
// ---------------------------------------------------------------------------
std::uint16_t LinkDispatch(Block& block, MessageDesc& desc, std::uint16_t blockWord, HWND window) {
    MessageEntry* entry = FindLive(desc.code);
    if (entry == nullptr) return kResultNoHandler;
    const MessageHandler handler = LoadHandler(*entry);
    if (handler == nullptr) return kResultNoHandler;
    return handler(block, desc, blockWord, window);
}

std::uint16_t LinkReceiveBlock(Block& block, HWND window) {
    // A length byte outside 10..253 would put the checksum outside the block:
    // such a block is dropped like one with a wrong checksum.
    const bool checked = BlockCheckOk(block);
    if (LinkTraceOn()) LinkTraceBlock(TraceDirection::Received, block, checked);
    if (!checked) return kResultBadChecksum;
    const BlockHeader header = BlockReadHeader(block);
    const MessageEntry* entry = LinkFindMessage(header.code);
    if (entry == nullptr || entry->direction != Direction::LinkLevel) {
        (void)LinkTransaction(header.transaction);
    }
    MessageDesc desc{header.transaction, header.code, header.systemHigh};
    const std::uint16_t result = LinkDispatch(block, desc, header.blockWord, window);
    block[0] = 0;
    return result;
}
