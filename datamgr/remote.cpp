// remote.cpp: the handler's remote parameter access and the change marker.
//
// Sections
//   1. reading the request
//   2. the S7F67 handler
//   3. the change marker
#include "datamgr/remote.h"

#include "notify/notify.h"
#include "panel/panel.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>

namespace orx {
namespace {

constexpr std::uint16_t kS7F68 = MessageCode(7, 68);

// The device-data changed flag.
constexpr std::int16_t kChangedPage = 70;
constexpr int kChangedIndex = 0;

// The thread running a remote set, while it runs (no id otherwise). The
// change marker compares it with its own thread.
std::atomic<std::thread::id> remoteSetThread{};
// Link thread: the change marker ran inside the remote set being handled.
std::atomic<bool> markerWanted{false};
// A deferred change marker is posted and has not run yet.
std::atomic<bool> markerPosted{false};

std::atomic<ParameterSetRequest> parameterSet{nullptr};

}  // namespace

// ---------------------------------------------------------------------------
// 1. reading the request
// ---------------------------------------------------------------------------
RemoteRequest RemoteRequestRead(std::span<const std::uint8_t> message) noexcept {
    RemoteRequest r{false, 0, 0, false, {}};
    if (message.empty()) return r;
    const std::uint8_t* end = message.data() + message.size();
    const ItemView body = ItemGet(message.data(), end);
    if (!body.valid || body.format != kItemList) return r;
    // The list's elements in turn, each from the previous one's next pointer;
    // the walk ends at the first element that does not lie inside the message.
    const std::uint8_t* at = body.next;
    for (std::uint32_t i = 0; i < body.count && at < end; ++i) {
        const ItemView e = ItemGet(at, end);
        if (!e.valid) break;
        at = e.next;
        switch (ItemElementSize(e.format)) {
            case 1: {
                const std::string_view text(reinterpret_cast<const char*>(e.data), e.count);
                r.textTooLong = text.size() > kRemoteTextMax;
                r.text = r.textTooLong ? std::string_view{} : text.substr(0, text.find('\0'));
                break;
            }
            case 2: {
                if (e.count < 2) {  // the last numbers item counts: this one names nothing
                    r.named = false;
                    r.page = 0;
                    r.index = 0;
                    break;
                }
                std::array<std::uint16_t, 2> numbers{};
                (void)ItemGetU16(2, e.data, numbers.data());
                r.named = true;
                r.page = static_cast<std::int16_t>(numbers[0]);
                r.index = static_cast<std::int16_t>(numbers[1]);
                break;
            }
            default:
                break;
        }
    }
    return r;
}

// ---------------------------------------------------------------------------
// 2. the S7F67 handler
// ---------------------------------------------------------------------------
namespace {

// A parameter's value text and its NUL (a model text holds at most 63
// characters, so the reply always fits one block).
constexpr std::size_t kTextWork = 64;

struct RemoteAnswer {
    std::int16_t page;
    std::int16_t index;
    std::int32_t type;
    std::int32_t result;
};

// Runs the request on the model: the answer's status and the parameter's
// value after it, as text (type 2) and as number.
RemoteAnswer Apply(const RemoteRequest& request, HWND window, std::array<char, kTextWork>& text,
                   std::int32_t& value) {
    RemoteAnswer a{request.page, request.index, 0, kRemoteNoParameter};
    if (!request.named) return a;
    a.type = PanelReadPrmt(a.page, a.index, {}, 0);
    if (request.textTooLong) {
        a.result = 4;  // too long for any parameter text: nothing is changed
    } else if (request.text == kRemoteReadOnly) {
        a.result = 0;
    } else {
        a.result = PanelStorePrmt(a.page, a.index, a.type, request.text, false);
        if (a.result == 0 || a.result == -1) {
            NotifyDisplay(3, a.page, a.index, 1, 0, 0, window, kNotifyDisplay);
            remoteSetThread.store(std::this_thread::get_id());
            a.result = PanelRunAfterChange(a.page, a.index);
            remoteSetThread.store(std::thread::id{});
        }
    }
    value = PanelReadPrmt(a.page, a.index, text, 1);
    return a;
}

}  // namespace

std::uint16_t OnS7F67(Block& block, MessageDesc& desc, std::uint16_t /*blockWord*/, HWND window) {
    const int length = std::clamp<int>(block[0], kBlockHeaderLength, kBlockLengthMax);
    const RemoteRequest request = RemoteRequestRead(
        std::span<const std::uint8_t>(block.data() + 11, static_cast<std::size_t>(length - 10)));

    std::array<char, kTextWork> text{};
    std::int32_t value = 0;
    const RemoteAnswer a = Apply(request, window, text, value);

    // L,2 { U2[4] {page, index, type, result}, A text (type 2) or U4[1] value }
    std::array<std::uint8_t, kBlockSize> reply{};
    int size = 0;
    std::uint8_t* out = ItemPutHeader(reply.data(), kItemList, 2, size);
    const std::array<std::uint16_t, 4> status{
        static_cast<std::uint16_t>(a.page), static_cast<std::uint16_t>(a.index),
        static_cast<std::uint16_t>(a.type), static_cast<std::uint16_t>(a.result)};
    out = ItemPut(status.data(), ItemFormatCount(kItemU2, 4), out, size);
    if (a.type == static_cast<std::int32_t>(PrmtType::Text)) {
        const std::uint32_t n = static_cast<std::uint32_t>(std::strlen(text.data()));
        ItemPut(text.data(), ItemFormatCount(kItemA, n), out, size);
    } else {
        const std::uint32_t word = static_cast<std::uint32_t>(value);
        ItemPut(&word, ItemFormatCount(kItemU4, 1), out, size);
    }
    desc.code = kS7F68;
    desc.systemHigh = 0;
    // A reply that cannot be sent is not reported anywhere else.
    (void)LinkSendMessage(reply.data(), desc, size);

    // The change marker of this set goes to the link window's thread only
    // now, so its S7F65 follows the S7F68; one posting serves every remote
    // set until it has run.
    if (markerWanted.exchange(false) && !markerPosted.exchange(true)) {
        if (!NotifyDefer(kDeferChangeMarker, window)) markerPosted.store(false);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// 3. the change marker
// ---------------------------------------------------------------------------
void DatamgrPlugParameterSet(ParameterSetRequest request) noexcept {
    parameterSet.store(request);
}

int ChangeMarker() {
    if (PanelReadPrmt(kChangedPage, kChangedIndex, {}, 1) == 1) return 0;
    if (remoteSetThread.load() == std::this_thread::get_id()) {
        markerWanted.store(true);
        return 0;
    }
    if (const ParameterSetRequest request = parameterSet.load(); request != nullptr)
        (void)request(kChangedPage, kChangedIndex, "1");
    return 0;
}

void ChangeMarkerRunDeferred() noexcept {
    if (!markerPosted.exchange(false)) return;
    (void)ChangeMarker();
}

}  // namespace orx
