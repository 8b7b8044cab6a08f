// transfer.cpp: the full parameter transfer - the parameter list, the
// download to the handler (S7F23 / S7F24), the handler's own request for the
// set (S7F25, answered with S7F26), and AllprmtSetCall choosing its form.
//
// Sections
//   1. the parameter list
//   2. the message: S7F23 and S7F26
//   3. download
//   4. handlers: S7F24, S7F25
//   5. AllprmtSetCall
#include "datamgr/prepare.h"
#include "datamgr/report.h"
#include "dialogue/dialogue_private.h"
#include "notify/notify.h"
#include "panel/panel.h"
#include "panel/text_slots.h"

#include <algorithm>
#include <atomic>
#include <ctime>

namespace orx {
namespace {

// ---------------------------------------------------------------------------
// 1. the parameter list
// ---------------------------------------------------------------------------
// Every parameter of type 3 to 11, page by page in directory order and, within
// a page, in table order (empty slots count in the index).
constexpr bool Transferred(PrmtType type) {
    return type >= PrmtType::Byte && type <= PrmtType::Fix3b;
}

template <class F>
void ForEachTransferred(F&& f) {
    for (const PageEntry* e = PanelDirectory(); e->record != nullptr; ++e) {
        const PageRec& rec = *e->record;
        for (int i = 0; i < rec.prmtCount; ++i)
            if (Transferred(rec.prmts[i].type)) f(e->page, i, rec.prmts[i]);
    }
}

std::uint32_t TransferredCount() {
    std::uint32_t n = 0;
    ForEachTransferred([&n](std::int16_t, int, const PrmtRec&) { ++n; });
    return n;
}

// Each column of the list is built right after its own run of the transfer
// preparation, which clears the device-data changed flag (70.0) behind it.
void PrepareColumn() {
    TransferPrepare();
    if (Word* changed = PanelPrmtWord(70, 0)) changed->store(0);
}

std::uint8_t* PutU16(std::uint8_t* out, std::uint32_t v) {
    *out++ = static_cast<std::uint8_t>(v >> 8);
    *out++ = static_cast<std::uint8_t>(v);
    return out;
}

std::uint8_t* PutU32(std::uint8_t* out, std::uint32_t v) {
    out = PutU16(out, v >> 16);
    return PutU16(out, v & 0xFFFF);
}

enum class Column : std::uint8_t { Types, Pages, Indexes, Values };

// One column of n elements (item header included). Parameter types never
// change, so the walk finds the n parameters the message was sized for; it
// never writes more.
std::uint8_t* PutColumn(std::uint8_t* out, Column column, std::uint32_t n, int& size) {
    PrepareColumn();
    const bool values = column == Column::Values;
    out = ItemPutHeader(out, values ? kItemI4 : kItemU2, n, size);
    std::uint32_t written = 0;
    ForEachTransferred([&](std::int16_t page, int index, const PrmtRec& r) {
        if (written == n) return;
        ++written;
        switch (column) {
            case Column::Types:
                out = PutU16(out, static_cast<std::uint32_t>(r.type));
                break;
            case Column::Pages:
                out = PutU16(out, static_cast<std::uint16_t>(page));
                break;
            case Column::Indexes:
                out = PutU16(out, static_cast<std::uint32_t>(index));
                break;
            case Column::Values:
                out = PutU32(out,
                             static_cast<std::uint32_t>(r.value != nullptr ? r.value->load() : 0));
                break;
        }
    });
    size += static_cast<int>(written * (values ? 4 : 2));
    return out;
}

// ---------------------------------------------------------------------------
// 2. the message
// ---------------------------------------------------------------------------
constexpr std::array<TextSlot, 7> kSentSlots{
    TextSlot::Ident1,  TextSlot::Ident2,      TextSlot::Ident3,  TextSlot::Ident4,
    TextSlot::DutName, TextSlot::HandlerName, TextSlot::KindName};

}  // namespace

TransferMessage::TransferMessage(std::string_view firstText)
    : first(firstText.substr(0, 0xFFFFFF)), n(TransferredCount()) {
    static_assert(kSentSlots.size() == kTransferSlots);
    for (std::size_t i = 0; i < kSentSlots.size(); ++i)
        length[i] = static_cast<std::uint32_t>(
            std::max(0, TextSlotGet(static_cast<int>(kSentSlots[i]), slot[i])));
}

std::size_t TransferMessage::Size() const {
    std::size_t size = 2 + ItemHeaderSize(static_cast<std::uint32_t>(first.size())) + first.size();
    for (const std::uint32_t l : length) size += ItemHeaderSize(l) + l;
    const std::size_t column = ItemHeaderSize(n);
    return size + 3 * (column + 2 * std::size_t{n}) + column + 4 * std::size_t{n};
}

int TransferMessage::Write(std::uint8_t* out) const {
    // The count's preparation. Parameter types never change, so the count
    // this message was sized with stands; the four columns follow, each after
    // a preparation of its own.
    PrepareColumn();
    int size = 0;
    out = ItemPutHeader(out, kItemList, 12, size);
    out = ItemPut(first.data(), ItemFormatCount(kItemA, static_cast<std::uint32_t>(first.size())),
                  out, size);
    for (std::size_t i = 0; i < kTransferSlots; ++i)
        out = ItemPut(slot[i].data(), ItemFormatCount(kItemA, length[i]), out, size);
    for (const Column c : {Column::Types, Column::Pages, Column::Indexes, Column::Values})
        out = PutColumn(out, c, n, size);
    return size;
}

namespace {

// ---------------------------------------------------------------------------
// 3. download
// ---------------------------------------------------------------------------
// The download's own layout buffer (host thread only; no allocation).
std::array<std::uint8_t, kWorkBufferSize> downloadBuffer{};

std::int16_t Download(std::string_view name, HWND hwnd) {
    const TransferMessage message(name);
    const std::size_t size = message.Size();
    if (size > downloadBuffer.size()) return 1;  // a name too long for the buffer
    auto write = [&message](std::uint8_t* out) { return message.Write(out); };
    RequestPlan plan{kS7F23, kS7F24, size, LayoutOf(write), ReplyOutput{kS7F24, nullptr, 0}};
    plan.sendLock = &TransferLock();
    const RequestOutcome r =
        RunRequest(plan, CallerBuf{downloadBuffer.data(), downloadBuffer.size()}, hwnd);
    if (r.end != RequestEnd::Done) return ResultOf(r, 1);
    const std::uint8_t ack = AllprmtAck.bytes[0].load();
    if (ack == 0) (void)TextSlotSet(static_cast<int>(TextSlot::FileName), name);
    return ack;
}

}  // namespace

std::mutex& TransferLock() {
    static std::mutex lock;
    return lock;
}

// ---------------------------------------------------------------------------
// 4. handlers
// ---------------------------------------------------------------------------
std::uint16_t OnS7F24(Block& block, MessageDesc&, std::uint16_t, HWND window) {
    const ItemView first = FirstItem(BlockData(block));
    // The acknowledge is stored and posted only while a download waits. A
    // reply without an acknowledge byte (no item of one-byte elements, or one
    // without bytes) completes it at once, refused: the cell takes
    // kNoAcknowledge, never keeping an earlier download's value.
    (void)WhileAwaited(kS7F24, [&] {
        if (first.valid && ItemElementSize(first.format) == 1 && first.count > 0) {
            const std::size_t n = std::min<std::size_t>(first.count, kAckCellSize);
            for (std::size_t i = 0; i < n; ++i)
                AllprmtAck.bytes[i].store(ItemByte(first, static_cast<std::uint32_t>(i)));
        } else {
            AllprmtAck.bytes[0].store(kNoAcknowledge);
        }
        PostReply(window, kS7F24, AllprmtAck.bytes[0].load());
    });
    BoardClearFlag(kFlagHostRequest);
    return 0;
}

namespace {

// The transaction of an S7F25 left to the hosting program's thread; -1 none.
std::atomic<std::int32_t> deferredTransaction{-1};

// Lays out S7F26 (slot 0 names the set) in `out` and sends it as the reply
// in `transaction`. Caller holds TransferLock().
void SendParameterSet(std::span<std::uint8_t> out, std::uint16_t transaction) {
    TextSlotBuffer fileName{};
    const int length = std::max(0, TextSlotGet(static_cast<int>(TextSlot::FileName), fileName));
    const TransferMessage message(
        std::string_view(fileName.data(), static_cast<std::size_t>(length)));
    if (message.Size() > out.size()) return;
    const int size = message.Write(out.data());
    MessageDesc desc{transaction, kS7F25, 0};
    SendReply(desc, kS7F26,
              std::span<const std::uint8_t>(out.data(), static_cast<std::size_t>(size)));
}

}  // namespace

std::uint16_t OnS7F25(Block&, MessageDesc& desc, std::uint16_t blockWord, HWND window) {
    // Answered once the whole request is in; its name is not used.
    if ((blockWord & kEndBit) == 0) return 0;
    // While a download is being built or sent the link thread does not wait
    // for it (it must go on reading the board the download writes to): the
    // answer goes to the hosting program's thread, which sends it once its
    // own send has ended.
    std::unique_lock lock(TransferLock(), std::try_to_lock);
    if (!lock.owns_lock()) {
        deferredTransaction.store(desc.transaction);
        if (!NotifyDefer(kDeferTransferAnswer, window)) deferredTransaction.store(-1);
        return 0;
    }
    SendParameterSet(WorkBuffer, desc.transaction);
    return 0;
}

void TransferAnswerDeferred() {
    const std::int32_t transaction = deferredTransaction.exchange(-1);
    if (transaction < 0) return;
    std::lock_guard guard(TransferLock());
    // The download's buffer is free again: its send has ended.
    SendParameterSet(downloadBuffer, static_cast<std::uint16_t>(transaction));
}

// ---------------------------------------------------------------------------
// 5. AllprmtSetCall
// ---------------------------------------------------------------------------
std::int16_t AllprmtSetCall(std::string_view name, LongArray data, std::int32_t dt, HWND hwnd) {
    if (hwnd != nullptr) return Download(name, hwnd);
    switch (dt) {
        case 0:
            return ParameterBlockSize(data);
        case 1:
        case 2:
        case 3:
            return ParameterBlockImport(data, dt == 2);
        case 11:
        case 12:
        case 13:
            return ParameterBlockExport(data, static_cast<std::int16_t>(dt));
        default:
            break;
    }
    const std::size_t bytes = data.data == nullptr ? 0
                              : data.bounded       ? data.elements * sizeof(std::int32_t)
                                                   : kReportSizeMax;
    const std::size_t length =
        OperationReport(dt, static_cast<std::int64_t>(std::time(nullptr)),
                        std::span<char>(reinterpret_cast<char*>(data.data), bytes));
    return static_cast<std::int16_t>(length);
}

}  // namespace orx
