// run_control.cpp: the operator's run commands - start, stop, lot start,
// lot start cancel, lot end, temperature data, panel switch mask, retest,
// alarm reset - and the read-out of the abnormal-device table.
//
// Sections
//   1. item layouts
//   2. requests
//   3. reply handlers
#include "notify/notify.h"
#include "dialogue/dialogue_private.h"

#include <algorithm>
#include <cstring>

namespace orx {
namespace {

// ---------------------------------------------------------------------------
// 1. item layouts
// ---------------------------------------------------------------------------
constexpr std::size_t kItemCountMax = 0xFFFFFF;  // the 24-bit count of an item header

// A lot text, cut to what one item can carry.
std::string_view LotText(std::string_view lot) {
    return lot.substr(0, kItemCountMax);
}

std::size_t TextItemSize(std::string_view text) {
    return ItemHeaderSize(static_cast<std::uint32_t>(text.size())) + text.size();
}

int WriteText(std::uint8_t* out, std::string_view text, int& size) {
    ItemPut(text.data(), ItemFormatCount(kItemA, static_cast<std::uint32_t>(text.size())), out,
            size);
    return size;
}

// B[1] = the low byte of `value`.
struct OneByte {
    std::uint8_t value;
    int operator()(std::uint8_t* out) const {
        int size = 0;
        ItemPut(&value, ItemFormatCount(kItemB, 1), out, size);
        return size;
    }
};
inline constexpr std::size_t kOneByteSize = 3;

std::uint8_t LowByte(std::int16_t v) {
    return static_cast<std::uint8_t>(v & 0xFF);
}

}  // namespace

std::int16_t Acknowledged(const RequestPlan& plan, CallerBuf buf, HWND hwnd, const AckCell& cell) {
    const RequestOutcome r = RunRequest(plan, buf, hwnd);
    if (r.end != RequestEnd::Done) return ResultOf(r, 1);
    return static_cast<std::int16_t>(cell.bytes[0].load());
}

// ---------------------------------------------------------------------------
// 2. requests
// ---------------------------------------------------------------------------
std::int16_t StartRequestCall(CallerBuf buf, std::int16_t stt, HWND hwnd) {
    const OneByte write{LowByte(stt)};
    const RequestOutcome r =
        RunRequest(RequestPlan{kS2F101, kS2F102, kOneByteSize, LayoutOf(write), {}}, buf, hwnd);
    if (r.end == RequestEnd::Done) StatusWords[0].fetch_or(static_cast<std::uint32_t>(stt & 3));
    return ResultOf(r, 0);
}

std::int16_t StopRequestCall(CallerBuf buf, std::int16_t stp, HWND hwnd) {
    const OneByte write{LowByte(stp)};
    const RequestOutcome r =
        RunRequest(RequestPlan{kS2F103, kS2F104, kOneByteSize, LayoutOf(write), {}}, buf, hwnd);
    if (r.end == RequestEnd::Done) StatusWords[0].fetch_and(~static_cast<std::uint32_t>(stp & 3));
    return ResultOf(r, 0);
}

std::int16_t LotsttRequestCall(CallerBuf buf, std::string_view lot, std::int32_t dt, HWND hwnd) {
    const std::string_view text = LotText(lot);
    const std::uint32_t value = static_cast<std::uint32_t>(dt);
    // L,2 { A lot, U4[1] dt }
    auto write = [text, value](std::uint8_t* out) {
        int size = 0;
        out = ItemPutHeader(out, kItemList, 2, size);
        out = ItemPut(text.data(), ItemFormatCount(kItemA, static_cast<std::uint32_t>(text.size())),
                      out, size);
        ItemPut(&value, ItemFormatCount(kItemU4, 1), out, size);
        return size;
    };
    const std::size_t dataSize = 2 + TextItemSize(text) + 6;
    return Acknowledged(RequestPlan{kS2F111, kS2F112, dataSize, LayoutOf(write), {}}, buf, hwnd,
                        LotsttAck);
}

std::int16_t LotsttCancelCall(CallerBuf buf, std::string_view lot, HWND hwnd) {
    const std::string_view text = LotText(lot);
    auto write = [text](std::uint8_t* out) {
        int size = 0;
        return WriteText(out, text, size);
    };
    return Acknowledged(RequestPlan{kS2F115, kS2F116, TextItemSize(text), LayoutOf(write), {}}, buf,
                        hwnd, LotsttCancelAck);
}

std::int16_t LotendRequestCall(CallerBuf buf, std::string_view lot, HWND hwnd) {
    const std::string_view text = LotText(lot);
    auto write = [text](std::uint8_t* out) {
        int size = 0;
        return WriteText(out, text, size);
    };
    return Acknowledged(RequestPlan{kS2F119, kS2F120, TextItemSize(text), LayoutOf(write), {}}, buf,
                        hwnd, LotendAck);
}

std::int16_t TempdtRequestCall(CallerBuf buf, std::span<std::int16_t> dt, HWND hwnd) {
    const ReplyOutput output{kS2F132, reinterpret_cast<std::uint8_t*>(dt.data()), dt.size_bytes()};
    return ResultOf(RunRequest(RequestPlan{kS2F131, kS2F132, 0, {}, output}, buf, hwnd), 0);
}

std::int16_t PanelswMaskCall(CallerBuf buf, std::int16_t sw, HWND hwnd) {
    const OneByte write{LowByte(sw)};
    return Acknowledged(RequestPlan{kS2F137, kS2F138, kOneByteSize, LayoutOf(write), {}}, buf, hwnd,
                        PanelswMaskAck);
}

std::int16_t RetestRequestCall(CallerBuf buf, HWND hwnd) {
    return Acknowledged(RequestPlan{kS2F141, kS2F142, 0, {}, {}}, buf, hwnd, RetestAck);
}

std::int16_t AlarmresetRequestCall(CallerBuf buf, HWND hwnd) {
    return Acknowledged(RequestPlan{kS2F143, kS2F144, 0, {}, {}}, buf, hwnd, AlarmresetAck);
}

std::int16_t AbnormalDutCall(CallerBuf /*buf*/, std::span<std::int32_t> dt, HWND /*hwnd*/) {
    (void)AbnormalDutCopy(dt);
    return 0;
}

// ---------------------------------------------------------------------------
// 3. reply handlers
// ---------------------------------------------------------------------------
// The B-item reply pattern. With a cell, the reply is an acknowledge: its
// bytes (up to the cell's size) go to the cell. A B item without bytes
// carries no acknowledge, so the cell takes kNoAcknowledge instead: the
// request ends at once, refused, and never with the previous reply's byte.
// Without a cell (start, stop) any B item counts. The reply code is posted
// with the first byte.
std::uint16_t AckReply(const Block& block, HWND window, std::uint16_t replyCode, AckCell* cell) {
    const ItemView first = FirstItem(BlockData(block));
    if (!first.valid || first.format != kItemB) {
        BoardClearFlag(kFlagHostRequest);
        return 1;
    }
    std::uint8_t firstByte = first.count > 0 ? ItemByte(first, 0) : 0;
    if (cell != nullptr) {
        if (first.count == 0) firstByte = kNoAcknowledge;
        cell->bytes[0].store(firstByte);
        const std::size_t n = std::min<std::size_t>(first.count, kAckCellSize);
        for (std::size_t i = 1; i < n; ++i)
            cell->bytes[i].store(ItemByte(first, static_cast<std::uint32_t>(i)));
    }
    PostReply(window, replyCode, firstByte);
    BoardClearFlag(kFlagHostRequest);
    return 0;
}

std::uint16_t OnS2F102(Block& block, MessageDesc&, std::uint16_t, HWND window) {
    return AckReply(block, window, kS2F102, nullptr);
}
std::uint16_t OnS2F104(Block& block, MessageDesc&, std::uint16_t, HWND window) {
    return AckReply(block, window, kS2F104, nullptr);
}
std::uint16_t OnS2F112(Block& block, MessageDesc&, std::uint16_t, HWND window) {
    return AckReply(block, window, kS2F112, &LotsttAck);
}
std::uint16_t OnS2F116(Block& block, MessageDesc&, std::uint16_t, HWND window) {
    return AckReply(block, window, kS2F116, &LotsttCancelAck);
}
std::uint16_t OnS2F120(Block& block, MessageDesc&, std::uint16_t, HWND window) {
    return AckReply(block, window, kS2F120, &LotendAck);
}
std::uint16_t OnS2F138(Block& block, MessageDesc&, std::uint16_t, HWND window) {
    return AckReply(block, window, kS2F138, &PanelswMaskAck);
}
std::uint16_t OnS2F142(Block& block, MessageDesc&, std::uint16_t, HWND window) {
    return AckReply(block, window, kS2F142, &RetestAck);
}
std::uint16_t OnS2F144(Block& block, MessageDesc&, std::uint16_t, HWND window) {
    return AckReply(block, window, kS2F144, &AlarmresetAck);
}

std::uint16_t OnS2F132(Block& block, MessageDesc&, std::uint16_t, HWND window) {
    const std::span<const std::uint8_t> message = BlockData(block);
    // Element i's values go to dt[i], dt[i + 1], ... of the waiting request,
    // only as far as its array reaches. With no request waiting, nothing is
    // written anywhere.
    (void)WithReplyOutput(kS2F132, [&](std::span<std::uint8_t> out) {
        const std::size_t slots = out.size() / sizeof(std::int16_t);
        ForEachElement(FirstItem(message), message, [&](std::uint32_t i, const ItemView& e) {
            if (ItemElementSize(e.format) != 2) return;
            for (std::uint32_t j = 0; j < e.count && i + j < slots; ++j) {
                const std::uint16_t v = ItemWord(e, j);
                std::memcpy(out.data() + (i + j) * sizeof(std::int16_t), &v, sizeof v);
            }
        });
    });
    // Posted also when the reply carries no list: the request then succeeds
    // with nothing written.
    PostReply(window, kS2F132, 0);
    BoardClearFlag(kFlagHostRequest);
    return 0;
}

}  // namespace orx
