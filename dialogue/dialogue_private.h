// dialogue_private.h: what the dialogue's sources share - message codes,
// the request sequence, reply outputs and item walking.
//
// Sections
//   1. message codes
//   2. the request sequence
//   3. reply outputs (caller storage a reply handler may write)
//   4. reading items inside their message
//   5. the full parameter transfer
//   6. replies sent by handlers
#pragma once

#include "dialogue/dialogue.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <span>
#include <string_view>
#include <utility>

namespace orx {

// ---------------------------------------------------------------------------
// 1. message codes
// ---------------------------------------------------------------------------
inline constexpr std::uint16_t kS1F65 = MessageCode(1, 65);  // 0x0141 = 321
inline constexpr std::uint16_t kS1F66 = MessageCode(1, 66);  // 322
inline constexpr std::uint16_t kS1F67 = MessageCode(1, 67);
inline constexpr std::uint16_t kS1F101 = MessageCode(1, 101);
inline constexpr std::uint16_t kS1F102 = MessageCode(1, 102);  // 358
inline constexpr std::uint16_t kS2F101 = MessageCode(2, 101);
inline constexpr std::uint16_t kS2F102 = MessageCode(2, 102);  // 614
inline constexpr std::uint16_t kS2F103 = MessageCode(2, 103);
inline constexpr std::uint16_t kS2F104 = MessageCode(2, 104);  // 616
inline constexpr std::uint16_t kS2F105 = MessageCode(2, 105);
inline constexpr std::uint16_t kS2F106 = MessageCode(2, 106);
inline constexpr std::uint16_t kS2F107 = MessageCode(2, 107);
inline constexpr std::uint16_t kS2F108 = MessageCode(2, 108);
inline constexpr std::uint16_t kS2F111 = MessageCode(2, 111);
inline constexpr std::uint16_t kS2F112 = MessageCode(2, 112);  // 624
inline constexpr std::uint16_t kS2F115 = MessageCode(2, 115);
inline constexpr std::uint16_t kS2F116 = MessageCode(2, 116);  // 628
inline constexpr std::uint16_t kS2F117 = MessageCode(2, 117);
inline constexpr std::uint16_t kS2F118 = MessageCode(2, 118);
inline constexpr std::uint16_t kS2F119 = MessageCode(2, 119);
inline constexpr std::uint16_t kS2F120 = MessageCode(2, 120);  // 632
inline constexpr std::uint16_t kS2F131 = MessageCode(2, 131);
inline constexpr std::uint16_t kS2F132 = MessageCode(2, 132);  // 644
inline constexpr std::uint16_t kS2F135 = MessageCode(2, 135);
inline constexpr std::uint16_t kS2F137 = MessageCode(2, 137);
inline constexpr std::uint16_t kS2F138 = MessageCode(2, 138);  // 650
inline constexpr std::uint16_t kS2F141 = MessageCode(2, 141);
inline constexpr std::uint16_t kS2F142 = MessageCode(2, 142);  // 654
inline constexpr std::uint16_t kS2F143 = MessageCode(2, 143);
inline constexpr std::uint16_t kS2F144 = MessageCode(2, 144);  // 656
inline constexpr std::uint16_t kS2F151 = MessageCode(2, 151);
inline constexpr std::uint16_t kS2F153 = MessageCode(2, 153);
inline constexpr std::uint16_t kS2F154 = MessageCode(2, 154);
inline constexpr std::uint16_t kS2F155 = MessageCode(2, 155);
inline constexpr std::uint16_t kS2F156 = MessageCode(2, 156);  // 668
inline constexpr std::uint16_t kS2F157 = MessageCode(2, 157);
inline constexpr std::uint16_t kS2F158 = MessageCode(2, 158);
inline constexpr std::uint16_t kS2F159 = MessageCode(2, 159);
inline constexpr std::uint16_t kS2F160 = MessageCode(2, 160);  // 672
inline constexpr std::uint16_t kS5F101 = MessageCode(5, 101);
inline constexpr std::uint16_t kS5F103 = MessageCode(5, 103);
inline constexpr std::uint16_t kS6F101 = MessageCode(6, 101);
inline constexpr std::uint16_t kS6F102 = MessageCode(6, 102);  // 1638
inline constexpr std::uint16_t kS6F103 = MessageCode(6, 103);
inline constexpr std::uint16_t kS6F104 = MessageCode(6, 104);  // 1640
inline constexpr std::uint16_t kS6F105 = MessageCode(6, 105);
inline constexpr std::uint16_t kS7F23 = MessageCode(7, 23);
inline constexpr std::uint16_t kS7F24 = MessageCode(7, 24);  // 1816
inline constexpr std::uint16_t kS7F25 = MessageCode(7, 25);
inline constexpr std::uint16_t kS7F26 = MessageCode(7, 26);
inline constexpr std::uint16_t kS7F65 = MessageCode(7, 65);
inline constexpr std::uint16_t kS7F66 = MessageCode(7, 66);  // 1858
inline constexpr std::uint16_t kS7F68 = MessageCode(7, 68);  // 1859

// ---------------------------------------------------------------------------
// 2. the request sequence
// ---------------------------------------------------------------------------
// Where a reply handler may write for the request that waits: the caller's
// storage, valid only while that request waits.
struct ReplyOutput {
    std::uint16_t replyCode;  // the reply that may write here (0: nobody)
    std::uint8_t* data;
    std::size_t capacity;  // bytes
};

// Writes the request's item stream into `out` (exactly the plan's dataSize
// bytes of room) and returns the number of bytes written.
struct Layout {
    int (*write)(const void* context, std::uint8_t* out);
    const void* context;
};
template <class F>
Layout LayoutOf(const F& f) {
    return Layout{[](const void* c, std::uint8_t* out) { return (*static_cast<const F*>(c))(out); },
                  &f};
}

struct RequestPlan {
    std::uint16_t code;       // the request message Q
    std::uint16_t replyCode;  // R, whose handler posts this code; 0: no reply awaited
    std::size_t dataSize;     // bytes of Q's item stream (0: header-only block)
    Layout layout;            // unused when dataSize is 0
    ReplyOutput output;       // caller storage R's handler may write while Q waits; with
                              // replyCode set and no storage, it only marks the wait
                              // (WhileAwaited)
    DWORD timeoutMs = kReplyTimeoutMs;
    std::mutex* sendLock = nullptr;  // when set: held from the layout to the end of the
                                     // send (not during the wait)
};

enum class RequestEnd : std::uint8_t {
    Done,         // the reply's handler posted R (or nothing was awaited)
    LinkDown,     // linkDown was set: nothing sent
    Refused,      // the request flag was not obtained: nothing sent
    SendRefused,  // LinkSendMessage said no; `sendResult` holds its result
    NoReply,      // timeout, or link status 1, 2, 4 or 5 during the wait
};
struct RequestOutcome {
    RequestEnd end;
    std::uint16_t sendResult;  // SendRefused only
};

// The request sequence every request follows: linkDown test, claim of the
// host request flag, layout (in `buf` when it has room, else in storage of
// its own), registration of the reply output, send, wait, result. `beforeLayout`
// runs once the flag is claimed (CurrentStatusCall presets the status there).
// Work the link thread deferred to this thread while the request ran (see
// DialogueRunDeferred) runs when the outermost request has ended.
RequestOutcome RunRequest(const RequestPlan& plan, CallerBuf buf, HWND hwnd,
                          void (*beforeLayout)() = nullptr);

// An acknowledged request: its result on success is byte 0 of `cell`, which
// the reply handler has stored before posting the reply; else ResultOf(r, 1).
std::int16_t Acknowledged(const RequestPlan& plan, CallerBuf buf, HWND hwnd, const AckCell& cell);

// The result of a request whose result on success is `done`: the send's own
// result when the send was refused, else 1.
inline std::int16_t ResultOf(const RequestOutcome& r, std::int16_t done) {
    switch (r.end) {
        case RequestEnd::Done:
            return done;
        case RequestEnd::SendRefused:
            return static_cast<std::int16_t>(r.sendResult);
        case RequestEnd::LinkDown:
        case RequestEnd::Refused:
        case RequestEnd::NoReply:
            break;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// 3. reply outputs
// ---------------------------------------------------------------------------
namespace detail {
std::mutex& ReplyOutputLock();
ReplyOutput& CurrentReplyOutput();
}  // namespace detail

// Makes `output` the one reply handlers write; returns the one it replaces
// (a request started from an event handler during another's wait nests).
ReplyOutput ReplyOutputInstall(const ReplyOutput& output);
void ReplyOutputRestore(const ReplyOutput& previous);

// Runs write(span) on the storage of the request waiting for `replyCode`,
// under the output lock, so the request cannot end and its caller free the
// storage meanwhile. Returns false (nothing written) when no such request
// waits.
template <class F>
bool WithReplyOutput(std::uint16_t replyCode, F&& write) {
    std::lock_guard guard(detail::ReplyOutputLock());
    const ReplyOutput& out = detail::CurrentReplyOutput();
    if (out.replyCode != replyCode || out.data == nullptr) return false;
    std::forward<F>(write)(std::span<std::uint8_t>(out.data, out.capacity));
    return true;
}

// Runs f() under the output lock when a request waits for `replyCode`
// (whether or not it gave storage), so that a reply stores what that request
// reads, and posts to it, only while it waits. Returns false (f not run) when
// no such request waits.
template <class F>
bool WhileAwaited(std::uint16_t replyCode, F&& f) {
    std::lock_guard guard(detail::ReplyOutputLock());
    if (detail::CurrentReplyOutput().replyCode != replyCode) return false;
    std::forward<F>(f)();
    return true;
}

// ---------------------------------------------------------------------------
// 4. reading items inside their message
// ---------------------------------------------------------------------------
// The item stream of a single-block message: block bytes 11 to L.
std::span<const std::uint8_t> BlockData(const Block& block);

// The first item of a message (valid = false for an empty or truncated one).
ItemView FirstItem(std::span<const std::uint8_t> message);

// Calls f(position, element) for each element of `list` in turn, moving from
// each element's next pointer, and stops at the first element that does not
// lie inside `message`. Does nothing when `list` is not a valid list.
template <class F>
void ForEachElement(const ItemView& list, std::span<const std::uint8_t> message, F&& f) {
    if (!list.valid || list.format != kItemList) return;
    const std::uint8_t* end = message.data() + message.size();
    const std::uint8_t* at = list.next;
    for (std::uint32_t i = 0; i < list.count && at < end; ++i) {
        const ItemView element = ItemGet(at, end);
        if (!element.valid) return;
        f(i, element);
        at = element.next;
    }
}

// Element i of an item, read big-endian by the item's element size (1, 2 or
// 4 bytes); the caller keeps i below the item's count.
inline std::uint8_t ItemByte(const ItemView& item, std::uint32_t i) {
    return item.data[i];
}
inline std::uint16_t ItemWord(const ItemView& item, std::uint32_t i) {
    const std::uint8_t* p = item.data + 2 * static_cast<std::size_t>(i);
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}
inline std::uint32_t ItemLong(const ItemView& item, std::uint32_t i) {
    const std::uint8_t* p = item.data + 4 * static_cast<std::size_t>(i);
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// ---------------------------------------------------------------------------
// 5. the full parameter transfer (transfer.cpp, parameter_block.cpp)
// ---------------------------------------------------------------------------
// Serialises full transfers: the list build (five preparations), the layout
// and the send of S7F23 on the host thread and of S7F26 (on the link thread,
// or on the host thread when a download held the lock), so that neither
// build sees the other's repairs half done and the blocks of the two
// messages never interleave on the link. The link thread only tries it.
std::mutex& TransferLock();

// Sends the S7F26 the link thread left to the hosting program's thread
// because a download held TransferLock (nothing when none is pending).
void TransferAnswerDeferred();

// S7F23 / S7F26: L,12 { A first, A slot 1, A slot 2, A slot 3, A slot 4,
// A slot 6, A slot 7, A slot 8, U2[n] types, U2[n] pages, U2[n] indexes,
// I4[n] values } for every parameter of type 3 to 11, page by page in
// directory order and within a page in table order; `first` is the set's
// name (S7F23) or slot 0 (S7F26). The texts and n are taken when it is made,
// so Size() and Write() agree even when the handler's S1F65 changes slots.
inline constexpr std::size_t kTransferSlots = 7;
struct TransferMessage {
    explicit TransferMessage(std::string_view firstText);
    // Bytes of the whole message.
    std::size_t Size() const;
    // Builds the list, each column right after its own run of the transfer
    // preparation (which clears the change marker 70.0 behind it), and
    // writes exactly Size() bytes. Hold TransferLock().
    int Write(std::uint8_t* out) const;

    std::string_view first;
    std::array<std::array<char, 16>, kTransferSlots> slot{};
    std::array<std::uint32_t, kTransferSlots> length{};
    std::uint32_t n;  // parameters of type 3 to 11
};

// The local forms of AllprmtSetCall on the caller's array.
std::int16_t ParameterBlockSize(LongArray data);
std::int16_t ParameterBlockExport(LongArray data, std::int16_t group);
std::int16_t ParameterBlockImport(LongArray data, bool markChanged);

// The 16 text bytes of a text record: the text followed by zero bytes when it
// is shorter than 16 characters, else its first 12 characters and 4 zero
// bytes.
std::array<char, 16> RecordText(std::string_view text);

// ---------------------------------------------------------------------------
// 6. replies sent by handlers
// ---------------------------------------------------------------------------
// Answers the received message in its own transaction: code := replyCode,
// systemHigh := 0. `data` is the reply's item stream (at most 243 bytes).
void SendReply(MessageDesc& desc, std::uint16_t replyCode, std::span<const std::uint8_t> data);

// Posts a reply code to the waiting request (WM_USER+101).
void PostReply(HWND window, std::uint16_t replyCode, LPARAM value);

// The B-item reply pattern. With a cell, the reply is an acknowledge: its
// bytes (up to the cell's size) go to the cell and a B item without bytes
// carries no acknowledge, so it counts as malformed. Without a cell any B
// item counts. The reply code is posted with the first byte and the request
// flag cleared; a malformed reply only clears the flag (result 1).
std::uint16_t AckReply(const Block& block, HWND window, std::uint16_t replyCode, AckCell* cell);

}  // namespace orx
