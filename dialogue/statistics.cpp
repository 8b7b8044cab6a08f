// statistics.cpp: the handler's statistics - clearing a set, fetching
// statistics into the statistics store, and the handler's statistics notice.
//
// Sections
//   1. requests: SttdtClearCall, SttdtRequestCall
//   2. handlers: S6F102, S6F104, S6F105
#include "datamgr/statistics.h"
#include "dialogue/dialogue_private.h"
#include "notify/notify.h"
#include "panel/text_slots.h"

#include <algorithm>
#include <atomic>
#include <string_view>

namespace orx {

namespace {
// Set by the reply handler when the reply to the waiting statistics request
// was too large to keep; the request then fails.
std::atomic<bool> statisticsLost{false};
}  // namespace

namespace {

std::uint8_t LowByte(std::int16_t v) {
    return static_cast<std::uint8_t>(v & 0xFF);
}

}  // namespace

// ---------------------------------------------------------------------------
// 1. requests
// ---------------------------------------------------------------------------
std::int16_t SttdtClearCall(CallerBuf buf, std::int16_t dt, std::int16_t kind, HWND hwnd) {
    const std::array<std::uint8_t, 2> bytes{LowByte(dt), LowByte(kind)};
    // L,2 { U1[1] dt, U1[1] kind }: 8 bytes
    auto write = [&bytes](std::uint8_t* out) {
        int size = 0;
        out = ItemPutHeader(out, kItemList, 2, size);
        out = ItemPut(&bytes[0], ItemFormatCount(kItemU1, 1), out, size);
        ItemPut(&bytes[1], ItemFormatCount(kItemU1, 1), out, size);
        return size;
    };
    return Acknowledged(RequestPlan{kS6F101, kS6F102, 8, LayoutOf(write), {}}, buf, hwnd,
                        SttdtClearAck);
}

std::int16_t SttdtRequestCall(CallerBuf buf, std::int16_t dt, std::int16_t kind, HWND hwnd) {
    const std::array<std::uint8_t, 2> bytes{LowByte(dt), LowByte(kind)};
    TextSlotBuffer lot{};
    const auto lotLength = static_cast<std::uint32_t>(
        std::max(0, TextSlotGet(static_cast<int>(TextSlot::LotName), lot)));
    // L,3 { U1[1] dt, U1[1] kind, A slot 5 }
    auto write = [&](std::uint8_t* out) {
        int size = 0;
        out = ItemPutHeader(out, kItemList, 3, size);
        out = ItemPut(&bytes[0], ItemFormatCount(kItemU1, 1), out, size);
        out = ItemPut(&bytes[1], ItemFormatCount(kItemU1, 1), out, size);
        ItemPut(lot.data(), ItemFormatCount(kItemA, lotLength), out, size);
        return size;
    };
    const std::size_t dataSize = 2 + 3 + 3 + 2 + lotLength;
    // The reply stores into the statistics store, and only while this request
    // waits for it.
    const ReplyOutput awaited{kS6F104, nullptr, 0};
    statisticsLost.store(false);
    const RequestOutcome r =
        RunRequest(RequestPlan{kS6F103, kS6F104, dataSize, LayoutOf(write), awaited}, buf, hwnd);
    if (r.end == RequestEnd::Done && statisticsLost.exchange(false)) return 1;
    return ResultOf(r, 0);
}

// ---------------------------------------------------------------------------
// 2. handlers
// ---------------------------------------------------------------------------
std::uint16_t OnS6F102(Block& block, MessageDesc&, std::uint16_t, HWND window) {
    return AckReply(block, window, kS6F102, &SttdtClearAck);
}

namespace {

// L,(3 + m) { B[1] set, B[1] item, A lot, U4[..] values ... }, read element
// by element with its position i: an A item is the lot name; other one-byte
// elements give the set byte s (position 0) and the item byte k (position 1);
// four-byte elements fill item k of set s, or item i - 2 when k is 9.
void StoreStatistics(std::span<const std::uint8_t> message) {
    std::array<std::uint8_t, 2> pair{};  // s, k
    ForEachElement(FirstItem(message), message, [&](std::uint32_t i, const ItemView& e) {
        if (e.format == kItemA) {
            (void)TextSlotSet(static_cast<int>(TextSlot::LotName),
                              std::string_view(reinterpret_cast<const char*>(e.data), e.count));
            return;
        }
        switch (ItemElementSize(e.format)) {
            case 1:
                for (std::uint32_t j = 0; j < e.count && i + j < pair.size(); ++j)
                    pair[i + j] = ItemByte(e, j);
                break;
            case 4: {
                const int set = SttdtSetOf(pair[0]);
                const int item = SttdtItemOf(pair[1] == 9 ? static_cast<int>(i) - 2 : pair[1]);
                const std::size_t n = std::min<std::size_t>(e.count, SttdtItemWords(set, item));
                for (std::size_t j = 0; j < n; ++j)
                    (void)SttdtPut(
                        set, item, j,
                        static_cast<std::int32_t>(ItemLong(e, static_cast<std::uint32_t>(j))));
                break;
            }
            default:
                break;
        }
    });
}

}  // namespace

std::uint16_t OnS6F104(Block& block, MessageDesc&, std::uint16_t blockWord, HWND window) {
    const Assembly assembly = AssembleBlock(block, blockWord);
    if (assembly.step == AssemblyStep::Partial) return 0;
    if (assembly.step == AssemblyStep::Dropped) {
        if ((blockWord & kEndBit) == 0) return 0;
        // A reply too large for WorkBuffer is lost: nothing is stored, and
        // the waiting request ends at once, failed, never as a success.
        (void)WhileAwaited(kS6F104, [&] {
            statisticsLost.store(true);
            PostReply(window, kS6F104, 0);
        });
        BoardClearFlag(kFlagHostRequest);
        return 1;
    }
    // Stored and posted only while a statistics request waits: a late reply
    // (after its request timed out) changes nothing.
    (void)WhileAwaited(kS6F104, [&] {
        StoreStatistics(assembly.message);
        PostReply(window, kS6F104, 0);
    });
    BoardClearFlag(kFlagHostRequest);
    return 0;
}

std::uint16_t OnS6F105(Block& block, MessageDesc&, std::uint16_t, HWND window) {
    // L,2 { I2[2] {kind, num}, I4[2] {d0, d1} }: each two-byte element writes
    // w0, w1 from w0 on, each four-byte element d0, d1 from d0 on.
    std::array<std::uint16_t, 2> w{};
    std::array<std::uint32_t, 2> d{};
    const std::span<const std::uint8_t> message = BlockData(block);
    ForEachElement(FirstItem(message), message, [&](std::uint32_t, const ItemView& e) {
        const int size = ItemElementSize(e.format);
        for (std::uint32_t j = 0; j < e.count && j < 2; ++j) {
            if (size == 2) w[j] = ItemWord(e, j);
            if (size == 4) d[j] = ItemLong(e, j);
        }
    });
    // lotd is d1; acmd packs w1 (high half) and w0 (low half); d0 reaches no event.
    const std::uint32_t acmd = static_cast<std::uint32_t>(w[1]) << 16 | w[0];
    NotifySttdt(static_cast<std::int16_t>(w[0]), static_cast<std::int16_t>(w[1]),
                static_cast<std::int32_t>(d[1]), static_cast<std::int32_t>(acmd), window,
                kNotifySttdt);
    BoardClearFlag(kFlagHandlerExchange);
    return 0;
}

}  // namespace orx
