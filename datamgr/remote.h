// remote.h: the handler's remote parameter access (S7F67 answered by S7F68)
// and the change marker, the after-change routine of the device parameters.
//
// Sections
//   1. the remote request and its reading
//   2. the S7F67 handler
//   3. the change marker
#pragma once

#include "link/link.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace orx {

// ---------------------------------------------------------------------------
// 1. the remote request
// ---------------------------------------------------------------------------
// S7F67's body: L,n of items in any order, taken by their element size: the
// last item of 16-bit elements (I2, U2, ...) gives the page (element 0) and
// the parameter index (element 1); the last item of one-byte elements gives
// the text. Items of other element sizes are skipped.
inline constexpr std::size_t kRemoteTextMax = 63;  // characters a text may hold
inline constexpr std::string_view kRemoteReadOnly = "S7F67_DUMMY";

struct RemoteRequest {
    bool named;             // a list whose last numbers item has two elements or more
    std::int16_t page;      // element 0 of that item (0 when not named)
    std::int16_t index;     // element 1 (0 when not named)
    bool textTooLong;       // the text item holds more than kRemoteTextMax characters
    std::string_view text;  // the text item's bytes up to the first NUL (within the
                            // message; "" without a text item or when too long)
};

// Reads an S7F67 item stream; never reads outside `message`.
RemoteRequest RemoteRequestRead(std::span<const std::uint8_t> message) noexcept;

// Result of a request that names no parameter (not a list, or no numbers
// item of two elements): the panel code of a page without that parameter.
inline constexpr std::int16_t kRemoteNoParameter = 1;

// ---------------------------------------------------------------------------
// 2. the S7F67 handler (link thread)
// ---------------------------------------------------------------------------
// Reads or sets one parameter of the panel model, without the access-level
// test, and answers S7F68 L,2 { U2[4] {page, index, type, result}, A text or
// U4 value } in the request's transaction. An accepted set posts the display
// notification (3, page, index, 1, 0, 0) and runs the parameter's
// after-change routine, whose answer becomes the result. Every S7F67 is
// answered, also one that names no parameter (result kRemoteNoParameter,
// type 0, U4 0) or whose text is too long (result 4, nothing changed).
std::uint16_t OnS7F67(Block& block, MessageDesc& desc, std::uint16_t blockWord, HWND window);

// ---------------------------------------------------------------------------
// 3. the change marker
// ---------------------------------------------------------------------------
// The parameter-set request as the change marker sends through it: stores
// `text` in (page, index) without the access-level test, sends it to the
// handler and waits for its answer; the result as PrmtSetCall's. The
// dialogue plugs it in when it installs its handlers.
using ParameterSetRequest = std::int32_t (*)(std::int16_t page, std::int16_t index,
                                             std::string_view text);
void DatamgrPlugParameterSet(ParameterSetRequest request) noexcept;

// The after-change routine of the device parameters: when page 70 parameter
// 0 (the device-data changed flag) is not yet 1, sets it to "1" through the
// parameter-set request. Inside a remote set it sends nothing itself (the
// link thread cannot wait for the answer): the S7F67 handler defers it to
// the link window's thread once its reply is out. Always 0.
int ChangeMarker();

// Runs a change marker deferred by a remote set, once however many remote
// sets asked for it; nothing when none is pending. Thread of the link window.
void ChangeMarkerRunDeferred() noexcept;

}  // namespace orx
