// connection.cpp: how host and handler announce themselves, and the
// handler's status.
//
// Sections
//   1. identification texts
//   2. requests: OnlineRequestCall, OfflineRequestCall, StatusReadCall,
//      CurrentStatusCall
//   3. handlers: S1F65, S1F66, S1F67, S1F102
#include "notify/notify.h"
#include "dialogue/dialogue_private.h"
#include "panel/text_slots.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace orx {
namespace {

// ---------------------------------------------------------------------------
// 1. identification texts
// ---------------------------------------------------------------------------
inline constexpr int kIdentSlotFirst = static_cast<int>(TextSlot::Ident1);
inline constexpr int kIdentCount = 4;
inline constexpr std::size_t kIdentMax = kTextSlotSize - 1;  // 15 characters
inline constexpr std::size_t kOutputStride = 16;             // bytes per text in `string`

struct IdentTexts {
    std::array<TextSlotBuffer, kIdentCount> text{};  // NUL-terminated
    std::array<std::size_t, kIdentCount> length{};

    // L,4 { A text0, A text1, A text2, A text3 }: at most 2 + 4 * 17 = 70 bytes.
    std::size_t Size() const {
        std::size_t size = 2;
        for (const std::size_t n : length)
            size += ItemHeaderSize(static_cast<std::uint32_t>(n)) + n;
        return size;
    }
    int Write(std::uint8_t* out) const {
        int size = 0;
        out = ItemPutHeader(out, kItemList, kIdentCount, size);
        for (int i = 0; i < kIdentCount; ++i)
            out =
                ItemPut(text[i].data(),
                        ItemFormatCount(kItemA, static_cast<std::uint32_t>(length[i])), out, size);
        return size;
    }
};

IdentTexts IdentFromSlots() {
    IdentTexts t;
    for (int i = 0; i < kIdentCount; ++i)
        t.length[i] = static_cast<std::size_t>(
            std::max(0, TextSlotGet(kIdentSlotFirst + i, t.text[static_cast<std::size_t>(i)])));
    return t;
}

// The decimal value of the first five characters: leading blanks skipped, an
// optional sign, then digits up to the first non-digit; 0 without a digit.
std::int32_t IdentNumber(std::string_view text) {
    text = text.substr(0, 5);
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::int32_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10 + (text[i] - '0');
    return negative ? -value : value;
}

}  // namespace

// ---------------------------------------------------------------------------
// 2. requests
// ---------------------------------------------------------------------------
std::int16_t OnlineRequestCall(CallerBuf buf, CallerBuf string, HWND hwnd) {
    // The texts are taken once, so the size and the items agree even when
    // the handler's S1F65 changes the slots meanwhile.
    const IdentTexts texts = IdentFromSlots();
    auto write = [&texts](std::uint8_t* out) { return texts.Write(out); };
    const RequestPlan plan{kS1F65, kS1F66, texts.Size(), LayoutOf(write),
                           ReplyOutput{kS1F66, string.data, string.capacity}};
    return ResultOf(RunRequest(plan, buf, hwnd), 0);
}

void OfflineRequestCall(CallerBuf buf) {
    // No reply is awaited and the host request flag stays raised: the
    // handler clears it when it takes the notice.
    (void)RunRequest(RequestPlan{kS1F67, 0, 0, {}, {}}, buf, nullptr);
}

std::int32_t StatusReadCall(std::int16_t flg, std::int32_t bit, std::int16_t sw) {
    if (flg < 0 || flg >= static_cast<std::int16_t>(kStatusWordCount)) return 0;
    std::atomic<std::uint32_t>& word = StatusWords[static_cast<std::size_t>(flg)];
    const std::uint32_t mask = static_cast<std::uint32_t>(bit);
    if (sw == 1) word.fetch_or(mask);
    if (sw == 2) word.fetch_and(~mask);
    return static_cast<std::int32_t>(word.load());
}

std::int32_t CurrentStatusCall(CallerBuf buf, std::int16_t flg, HWND hwnd) {
    constexpr std::int32_t kFailed = 255;
    if (flg < 0 || flg >= static_cast<std::int16_t>(kStatusWordCount)) return 0;
    auto write = [](std::uint8_t* out) {
        std::array<std::uint8_t, kStatusByteCount> bytes{};
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = StatusBytes[i].load();
        int size = 0;
        ItemPut(bytes.data(), ItemFormatCount(kItemB, kStatusByteCount), out, size);
        return size;
    };
    auto preset = [] {
        for (auto& b : StatusBytes) b.store(0xFF);
    };
    const RequestPlan plan{kS1F101, kS1F102, 2 + kStatusByteCount, LayoutOf(write), {}};
    const RequestOutcome r = RunRequest(plan, buf, hwnd, preset);
    if (r.end != RequestEnd::Done) return kFailed;
    return static_cast<std::int32_t>(StatusWords[static_cast<std::size_t>(flg)].load());
}

// ---------------------------------------------------------------------------
// 3. handlers
// ---------------------------------------------------------------------------
std::uint16_t OnS1F65(Block& block, MessageDesc& desc, std::uint16_t /*blockWord*/, HWND window) {
    const std::span<const std::uint8_t> message = BlockData(block);
    IdentTexts texts;  // a text the list does not supply stays empty
    ForEachElement(FirstItem(message), message, [&](std::uint32_t i, const ItemView& e) {
        if (i >= kIdentCount || ItemElementSize(e.format) != 1) return;
        const std::size_t n = std::min<std::size_t>(e.count, kIdentMax);
        std::copy_n(e.data, n, texts.text[i].begin());
        texts.length[i] = n;
    });
    for (int i = 0; i < kIdentCount; ++i)
        (void)TextSlotSet(kIdentSlotFirst + i,
                          std::string_view(texts.text[static_cast<std::size_t>(i)].data(),
                                           texts.length[static_cast<std::size_t>(i)]));

    std::array<std::uint8_t, kBlockSize> reply{};
    const int size = texts.Write(reply.data());
    SendReply(desc, kS1F66,
              std::span<const std::uint8_t>(reply.data(), static_cast<std::size_t>(size)));

    // The link is open before anyone hears of it: a host that answers the
    // notification with a request at once is not refused.
    linkDown.store(0);
    const std::int32_t number = IdentNumber(TextSlotText(kIdentSlotFirst));
    NotifyRecord4(0, 0, kNotifyIdentification, static_cast<std::uint32_t>(number), window,
                  kNotifyIdentification);
    return 0;
}

std::uint16_t OnS1F66(Block& block, MessageDesc& /*desc*/, std::uint16_t /*blockWord*/,
                      HWND window) {
    const std::span<const std::uint8_t> message = BlockData(block);
    LPARAM where = 0;
    // Each text goes to offset 16 * i of the waiting request's `string`, cut
    // so that it and its NUL stay inside that storage. With no request
    // waiting, nothing is written anywhere.
    (void)WithReplyOutput(kS1F66, [&](std::span<std::uint8_t> out) {
        where = reinterpret_cast<LPARAM>(out.data());
        ForEachElement(FirstItem(message), message, [&](std::uint32_t i, const ItemView& e) {
            const std::size_t at = kOutputStride * i;
            if (ItemElementSize(e.format) != 1 || at >= out.size()) return;
            const std::size_t n = std::min<std::size_t>(e.count, out.size() - at - 1);
            std::copy_n(e.data, n, out.begin() + static_cast<std::ptrdiff_t>(at));
            out[at + n] = 0;
        });
    });
    // Posted also for a malformed reply: the request then succeeds with
    // nothing written.
    PostReply(window, kS1F66, where);
    BoardClearFlag(kFlagHostRequest);
    return 0;
}

std::uint16_t OnS1F67(Block& /*block*/, MessageDesc& /*desc*/, std::uint16_t /*blockWord*/,
                      HWND /*window*/) {
    BoardClearFlag(kFlagHandlerExchange);
    return 0;
}

std::uint16_t OnS1F102(Block& block, MessageDesc& /*desc*/, std::uint16_t /*blockWord*/,
                       HWND window) {
    const std::span<const std::uint8_t> message = BlockData(block);
    const ItemView first = FirstItem(message);
    if (!first.valid || first.format != kItemB) {
        BoardClearFlag(kFlagHostRequest);
        return 1;
    }
    StatusBytesStore(std::span<const std::uint8_t>(first.data, first.count));
    PostReply(window, kS1F102, reinterpret_cast<LPARAM>(&StatusWords[0]));
    BoardClearFlag(kFlagHostRequest);
    return 0;
}

}  // namespace orx
