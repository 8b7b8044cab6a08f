// parameter_set.cpp: single parameter and page changes kept in step with the
// handler - PrmtSetCall, PageSetCall, the handler's own page change, and the
// S7F68 that would answer an S7F67 of the control's.
//
// Sections
//   1. texts and item layouts
//   2. PrmtSetCall and the change marker's request
//   3. PageSetCall
//   4. reply handlers: S7F66, S2F156, S7F68
//   5. the handler's page change: S2F155
#include "notify/notify.h"
#include "dialogue/dialogue_private.h"
#include "panel/panel.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace orx {
namespace {

// ---------------------------------------------------------------------------
// 1. texts and item layouts
// ---------------------------------------------------------------------------
constexpr std::size_t kTextLimit = 64;  // a text of this many characters or more is refused
using TextBuf = std::array<char, kTextLimit>;

constexpr std::int32_t kNoTextOrLink = 13;  // no text, link down, reply without Boolean
constexpr std::int32_t kNoRequest = 14;     // request flag not obtained, or no reply in time

// Writes `text` into the caller's storage, cut so that it and its NUL fit.
void WriteText(CallerBuf out, std::string_view text) {
    if (out.data == nullptr || out.capacity == 0) return;
    const std::size_t n = std::min(text.size(), out.capacity - 1);
    std::memcpy(out.data, text.data(), n);
    out.data[n] = 0;
}

// S7F65: L,2 { I2[3] {pg, fld, type}, A text (type 2) or I4[1] value }.
struct PrmtLayout {
    std::array<std::int16_t, 3> head;  // pg, fld, type
    std::string_view text;             // type 2 (at most 63 characters)
    std::int32_t value;                // every other type

    bool IsText() const { return head[2] == static_cast<std::int16_t>(PrmtType::Text); }
    std::size_t Size() const {
        const std::size_t item = IsText() ? 2 + text.size() : 2 + sizeof value;
        return 2 + 2 + sizeof head + item;
    }
    int operator()(std::uint8_t* out) const {
        int size = 0;
        out = ItemPutHeader(out, kItemList, 2, size);
        out = ItemPut(head.data(), ItemFormatCount(kItemI2, 3), out, size);
        if (IsText()) {
            ItemPut(text.data(), ItemFormatCount(kItemA, static_cast<std::uint32_t>(text.size())),
                    out, size);
        } else {
            ItemPut(&value, ItemFormatCount(kItemI4, 1), out, size);
        }
        return size;
    }
};

// What S2F156's handler writes for the PageSetCall that waits: the values of
// its I2 item from dtp[0] on, and whether it carried any.
struct PageReply {
    std::array<std::int16_t, kPageSetValues> dtp;  // result, page, member words 1..3
    bool answered;
};

}  // namespace

// ---------------------------------------------------------------------------
// 2. PrmtSetCall and the change marker's request
// ---------------------------------------------------------------------------
std::int32_t PrmtSetCall(CallerBuf buf, std::int16_t pg, std::int16_t fld, std::string_view txt,
                         CallerBuf txtOut, HWND hwnd) {
    if (txt.empty() || txt.size() >= kTextLimit) return kNoTextOrLink;
    const std::string text(txt);  // `txt` may lie in txtOut's storage
    const bool testLevel = hwnd != nullptr;

    TextBuf old{};
    (void)PanelReadPrmt(pg, fld, old, 1);
    const auto type = static_cast<std::int16_t>(PanelReadPrmt(pg, fld, {}, 0));
    const std::int16_t stored = PanelStorePrmt(pg, fld, type, text, testLevel);
    if (stored == -1) return 0;  // kept in the control only: nothing to send
    if (stored != 0) return stored;
    auto putBack = [&] { (void)PanelStorePrmt(pg, fld, type, old.data(), testLevel); };

    // The stored value as the handler is to receive it, and its text.
    TextBuf now{};
    const std::int32_t value = PanelReadPrmt(pg, fld, now, 1);
    const PrmtLayout sent{{pg, fld, type}, std::string_view(now.data()), value};

    std::array<std::uint8_t, kAckCellSize> ack{};
    ack[0] = kNoTextOrLink;  // stays when the reply carries no Boolean item
    const RequestPlan plan{kS7F65, kS7F66, sent.Size(), LayoutOf(sent),
                           ReplyOutput{kS7F66, ack.data(), ack.size()}};
    const RequestOutcome r = RunRequest(plan, buf, hwnd);
    switch (r.end) {
        case RequestEnd::LinkDown:
            return kNoTextOrLink;  // the new value stays, unsent
        case RequestEnd::Refused:
            return kNoRequest;
        case RequestEnd::SendRefused:
            WriteText(txtOut, sent.text);
            putBack();
            return r.sendResult;
        case RequestEnd::NoReply:
            WriteText(txtOut, sent.text);
            putBack();
            return kNoRequest;
        case RequestEnd::Done:
            break;
    }
    WriteText(txtOut, sent.text);
    if (ack[0] == 0) return PanelRunAfterChange(pg, fld);
    putBack();
    return ack[0];
}

std::int32_t ParameterSetRequestCall(std::int16_t page, std::int16_t index, std::string_view text) {
    return PrmtSetCall(CallerBuf{nullptr, 0}, page, index, text, CallerBuf{nullptr, 0}, nullptr);
}

// ---------------------------------------------------------------------------
// 3. PageSetCall
// ---------------------------------------------------------------------------
std::int16_t PageSetCall(CallerBuf buf, std::span<std::int16_t> dtp, std::int16_t pg, HWND hwnd) {
    if (const int entered = PanelEnterPage(pg); entered != 0)
        return static_cast<std::int16_t>(entered);
    auto backToPrevious = [] { PanelSetCurrentPage(PanelPageGet(1)); };

    // dtp as the caller gave it (as far as it reaches), then the page and
    // its member words; the answer overwrites it from dtp[0] on.
    PageReply reply{};
    std::copy_n(dtp.begin(), std::min(dtp.size(), kPageSetValues), reply.dtp.begin());
    reply.dtp[0] = PanelPageGet(0);
    for (int m = 1; m <= 3; ++m) reply.dtp[static_cast<std::size_t>(m)] = PanelPageMember(m);
    const std::array<std::int16_t, 4> sent{reply.dtp[0], reply.dtp[1], reply.dtp[2], reply.dtp[3]};
    auto write = [&sent](std::uint8_t* out) {
        int size = 0;
        ItemPut(sent.data(), ItemFormatCount(kItemI2, 4), out, size);
        return size;
    };
    const RequestPlan plan{
        kS2F155, kS2F156, 2 + sizeof sent, LayoutOf(write),
        ReplyOutput{kS2F156, reinterpret_cast<std::uint8_t*>(&reply), sizeof reply}};
    const RequestOutcome r = RunRequest(plan, buf, hwnd);
    if (r.end == RequestEnd::LinkDown || r.end == RequestEnd::Refused) {
        backToPrevious();
        return r.end == RequestEnd::LinkDown ? kNoTextOrLink : kNoRequest;
    }
    std::copy_n(reply.dtp.begin(), std::min(dtp.size(), kPageSetValues), dtp.begin());
    if (r.end == RequestEnd::SendRefused) {
        backToPrevious();
        return static_cast<std::int16_t>(r.sendResult);
    }
    // No reply, or a reply without its I2 item: nothing confirmed the page.
    // (dtp[0] then still holds the page asked for, which for page 0 would
    // read as success.)
    if (r.end != RequestEnd::Done || !reply.answered) {
        backToPrevious();
        return kNoRequest;
    }
    const std::array<std::int16_t, kPageSetValues> confirmed{
        0, PanelPageGet(0), PanelPageMember(1), PanelPageMember(2), PanelPageMember(3)};
    if (reply.dtp == confirmed) return static_cast<std::int16_t>(PanelRefreshPage(PanelPageGet(0)));
    backToPrevious();
    return reply.dtp[0];
}

// ---------------------------------------------------------------------------
// 4. reply handlers
// ---------------------------------------------------------------------------
std::uint16_t OnS7F66(Block& block, MessageDesc&, std::uint16_t, HWND window) {
    const ItemView first = FirstItem(BlockData(block));
    const bool acknowledge = first.valid && first.format == kItemBoolean;
    // The Boolean's bytes go to the waiting request's acknowledge cell (its
    // first byte is the request's result). With no request waiting, nothing
    // is written anywhere.
    std::uint8_t firstByte = acknowledge && first.count > 0
                                 ? ItemByte(first, 0)
                                 : static_cast<std::uint8_t>(kNoTextOrLink);
    (void)WithReplyOutput(kS7F66, [&](std::span<std::uint8_t> cell) {
        if (acknowledge)
            std::copy_n(first.data, std::min<std::size_t>(first.count, cell.size()), cell.begin());
        firstByte = cell[0];
    });
    PostReply(window, kS7F66, firstByte);
    BoardClearFlag(kFlagHostRequest);
    return 0;
}

std::uint16_t OnS2F156(Block& block, MessageDesc&, std::uint16_t, HWND window) {
    const ItemView first = FirstItem(BlockData(block));
    LPARAM where = 0;
    // The I2 values go to the waiting PageSetCall's dtp from index 0 on, as
    // far as it reaches. With no request waiting, nothing is written anywhere.
    (void)WithReplyOutput(kS2F156, [&](std::span<std::uint8_t> out) {
        if (out.size() != sizeof(PageReply)) return;
        auto& reply = *reinterpret_cast<PageReply*>(out.data());
        where = reinterpret_cast<LPARAM>(reply.dtp.data());
        if (!first.valid || first.format != kItemI2) return;
        const std::size_t n = std::min<std::size_t>(first.count, kPageSetValues);
        for (std::size_t i = 0; i < n; ++i)
            reply.dtp[i] =
                static_cast<std::int16_t>(ItemWord(first, static_cast<std::uint32_t>(i)));
        reply.answered = n > 0;  // an I2 without values carries no result either
    });
    PostReply(window, kS2F156, where);
    BoardClearFlag(kFlagHostRequest);
    return 0;
}

std::uint16_t OnS7F68(Block&, MessageDesc&, std::uint16_t blockWord, HWND window) {
    // The answer to an S7F67 of the control's, which the control never sends:
    // nothing of it is kept, so its blocks are not collected; its last block
    // ends the exchange.
    if ((blockWord & kEndBit) == 0) return 0;
    PostReply(window, kS7F68, 0);
    BoardClearFlag(kFlagHostRequest);
    return 0;
}

// ---------------------------------------------------------------------------
// 5. the handler's page change
// ---------------------------------------------------------------------------
namespace {
// The answer to a page change that names no page (its first item is not I2
// or holds no value): the page stays, as for a refusal.
constexpr std::int16_t kNoPageNamed = 1;
}  // namespace

std::uint16_t OnS2F155(Block& block, MessageDesc& desc, std::uint16_t, HWND window) {
    const ItemView first = FirstItem(BlockData(block));
    std::int16_t result = kNoPageNamed;
    if (first.valid && first.format == kItemI2 && first.count > 0) {
        const auto page = static_cast<std::int16_t>(ItemWord(first, 0));
        result = static_cast<std::int16_t>(PanelEnterPage(page));
        if (result == 0) NotifyShort(page, window, kNotifyPgset);
    }
    // I2[5] { result, CurrentPage, PageMem1, PageMem2, PageMem3 }, after the
    // change when it succeeded; no refresh routine runs.
    const std::array<std::int16_t, kPageSetValues> values{
        result, PanelPageGet(0), PanelPageMember(1), PanelPageMember(2), PanelPageMember(3)};
    std::array<std::uint8_t, 2 + sizeof values> reply{};
    int size = 0;
    ItemPut(values.data(), ItemFormatCount(kItemI2, kPageSetValues), reply.data(), size);
    SendReply(desc, kS2F156,
              std::span<const std::uint8_t>(reply.data(), static_cast<std::size_t>(size)));
    return 0;
}

}  // namespace orx
