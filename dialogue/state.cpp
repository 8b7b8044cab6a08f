// state.cpp: the dialogue's shared state, block assembly, the request
// sequence and the helpers every handler uses.
//
// Sections
//   1. status bytes and words, acknowledge cells
//   2. work buffer and block assembly
//   3. reply outputs
//   4. the request sequence and deferred work
//   5. items and replies
#include "dialogue/dialogue_private.h"

#include "datamgr/remote.h"
#include "notify/notify.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace orx {
namespace {
// Requests running on the hosting program's thread (a request started from
// an event handler during another's wait nests), and deferred work that
// arrived meanwhile (section 4).
std::atomic<int> requestsRunning{0};
std::atomic<bool> changeMarkerDue{false};
}  // namespace

// ---------------------------------------------------------------------------
// 1. status bytes and words, acknowledge cells
// ---------------------------------------------------------------------------
std::array<std::atomic<std::uint8_t>, kStatusByteCount> StatusBytes{};
std::array<std::atomic<std::uint32_t>, kStatusWordCount> StatusWords{};

AckCell LotsttAck{};
AckCell LotsttCancelAck{};
AckCell LotendAck{};
AckCell PanelswMaskAck{};
AckCell RetestAck{};
AckCell AlarmresetAck{};
AckCell SttdtClearAck{};
AckCell AllprmtAck{};

void StatusWordsRebuild() {
    for (std::size_t k = 0; k < kStatusWordCount; ++k) {
        const std::uint32_t low = StatusBytes[2 * k].load(std::memory_order_relaxed);
        const std::uint32_t high = StatusBytes[2 * k + 1].load(std::memory_order_relaxed);
        StatusWords[k].store(high * 256 + low, std::memory_order_relaxed);
    }
}

void StatusBytesStore(std::span<const std::uint8_t> bytes) {
    const std::size_t n = std::min(bytes.size(), kStatusByteCount);
    for (std::size_t i = 0; i < n; ++i) StatusBytes[i].store(bytes[i], std::memory_order_relaxed);
    if (n < kStatusByteCount) StatusBytes[n].store(0, std::memory_order_relaxed);
    StatusWordsRebuild();
}

void DialogueReset() {
    for (auto& b : StatusBytes) b.store(0);
    for (auto& w : StatusWords) w.store(0);
    for (AckCell* cell : {&LotsttAck, &LotsttCancelAck, &LotendAck, &PanelswMaskAck, &RetestAck,
                          &AlarmresetAck, &SttdtClearAck, &AllprmtAck})
        for (auto& b : cell->bytes) b.store(0);
    ReplyOutputRestore(ReplyOutput{});
    changeMarkerDue.store(false);
}

// ---------------------------------------------------------------------------
// 2. work buffer and block assembly
// ---------------------------------------------------------------------------
std::array<std::uint8_t, kWorkBufferSize> WorkBuffer{};

Assembly AssembleBlock(const Block& block, std::uint16_t blockWord) {
    const int length = block[0];
    const std::size_t k = blockWord & 0x7FFFu;
    // A block numbered 0 would land before the buffer, one with a length byte
    // outside 10..253 has no sensible data; neither is stored.
    if (k == 0 || length < 10 || length > 10 + kBlockDataMax) return {AssemblyStep::Dropped, {}};
    const std::size_t offset = (k - 1) * static_cast<std::size_t>(kBlockDataMax);
    const std::size_t size = static_cast<std::size_t>(length - 10);
    if (offset + size > kWorkBufferSize) return {AssemblyStep::Dropped, {}};
    std::copy_n(block.begin() + 11, size, WorkBuffer.begin() + static_cast<std::ptrdiff_t>(offset));
    if ((blockWord & kEndBit) == 0) return {AssemblyStep::Partial, {}};
    return {AssemblyStep::Complete,
            std::span<const std::uint8_t>(WorkBuffer.data(), offset + size)};
}

// ---------------------------------------------------------------------------
// 3. reply outputs
// ---------------------------------------------------------------------------
namespace detail {
std::mutex& ReplyOutputLock() {
    static std::mutex lock;
    return lock;
}
ReplyOutput& CurrentReplyOutput() {
    static ReplyOutput output{};  // guarded by ReplyOutputLock
    return output;
}
}  // namespace detail

ReplyOutput ReplyOutputInstall(const ReplyOutput& output) {
    std::lock_guard guard(detail::ReplyOutputLock());
    return std::exchange(detail::CurrentReplyOutput(), output);
}

void ReplyOutputRestore(const ReplyOutput& previous) {
    std::lock_guard guard(detail::ReplyOutputLock());
    detail::CurrentReplyOutput() = previous;
}

// ---------------------------------------------------------------------------
// 4. the request sequence and deferred work
// ---------------------------------------------------------------------------
namespace {

// Counts one running request; the outermost one, when it ends, runs the
// deferred work that waited for it.
struct RequestDepth {
    RequestDepth() { requestsRunning.fetch_add(1); }
    ~RequestDepth() {
        if (requestsRunning.fetch_sub(1) == 1 && changeMarkerDue.exchange(false))
            ChangeMarkerRunDeferred();
    }
    RequestDepth(const RequestDepth&) = delete;
    RequestDepth& operator=(const RequestDepth&) = delete;
};

}  // namespace

void DialogueRunDeferred(WPARAM work) {
    // The parameter set's answer needs no request flag: it goes at once,
    // after the send of a download in progress.
    if (work == kDeferTransferAnswer) {
        TransferAnswerDeferred();
        return;
    }
    if (work != kDeferChangeMarker) return;
    // Inside a request's wait the host request flag is taken: the marker's
    // own request waits until that request has ended.
    if (requestsRunning.load() > 0) {
        changeMarkerDue.store(true);
        return;
    }
    ChangeMarkerRunDeferred();
}

RequestOutcome RunRequest(const RequestPlan& plan, CallerBuf buf, HWND hwnd,
                          void (*beforeLayout)()) {
    const RequestDepth depth;
    if (linkDown.load() != 0) return {RequestEnd::LinkDown, 0};
    if (BoardClaimFlag(kFlagHostRequest, kFlagHostRequest | kFlagHandlerExchange) != 0)
        return {RequestEnd::Refused, 0};
    if (beforeLayout != nullptr) beforeLayout();

    std::unique_lock<std::mutex> sending;
    if (plan.sendLock != nullptr) sending = std::unique_lock(*plan.sendLock);
    // The items are laid out in our own storage: a host may pass one string
    // as both its work area and the text the items carry (a lot name), and
    // laying out over it would overwrite the text while reading it. The
    // caller's work area then receives the items when it has room for them,
    // so a short string is never written past its end.
    std::vector<std::uint8_t> own(plan.dataSize);
    int length = 0;
    if (plan.dataSize > 0) {
        length = plan.layout.write(plan.layout.context, own.data());
        // A layout that wrote more than it announced has already overrun.
        if (length < 0 || static_cast<std::size_t>(length) > plan.dataSize) std::abort();
        if (buf.data != nullptr && buf.capacity >= plan.dataSize)
            std::memcpy(buf.data, own.data(), static_cast<std::size_t>(length));
    }
    const std::uint8_t* out = own.data();

    const bool awaits = plan.replyCode != 0;
    const bool output = awaits && plan.output.replyCode != 0;
    const ReplyOutput previous = output ? ReplyOutputInstall(plan.output) : ReplyOutput{};
    auto restore = [&] {
        if (output) ReplyOutputRestore(previous);
    };

    const std::uint16_t sent = LinkSendMessage(out, MessageDesc{0, plan.code, 0}, length);
    if (sending.owns_lock()) sending.unlock();
    if (sent != 0) {
        restore();
        return {RequestEnd::SendRefused, sent};
    }
    if (!awaits) return {RequestEnd::Done, 0};
    const std::uint16_t waited = LinkWaitReply(hwnd, plan.replyCode, plan.timeoutMs);
    restore();
    return {waited == 0 ? RequestEnd::Done : RequestEnd::NoReply, 0};
}

// ---------------------------------------------------------------------------
// 5. items and replies
// ---------------------------------------------------------------------------
std::span<const std::uint8_t> BlockData(const Block& block) {
    const int length = std::clamp<int>(block[0], 10, 10 + kBlockDataMax);
    return std::span<const std::uint8_t>(block.data() + 11, static_cast<std::size_t>(length - 10));
}

ItemView FirstItem(std::span<const std::uint8_t> message) {
    if (message.empty()) return ItemView{0, 0, nullptr, nullptr, false};
    return ItemGet(message.data(), message.data() + message.size());
}

void SendReply(MessageDesc& desc, std::uint16_t replyCode, std::span<const std::uint8_t> data) {
    desc.code = replyCode;
    desc.systemHigh = 0;
    // A reply that cannot be sent is not retried.
    (void)LinkSendMessage(data.data(), desc, static_cast<std::int32_t>(data.size()));
}

void PostReply(HWND window, std::uint16_t replyCode, LPARAM value) {
    PostMessageA(window, kMsgLinkStatus, replyCode, value);
}

}  // namespace orx
