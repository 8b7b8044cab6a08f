// download.h: file download to the machine controller through the interface
// board's long transfer, one chunk per call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace orx {

// Bytes of one chunk: the count word, 1022 data words and at least one
// trailer word fill the board's 1024-word long transfer.
inline constexpr std::size_t kDownloadChunk = 2044;

inline constexpr std::int32_t kDownloadFailed = -1;

// DtmgrFileCall. A name that is not empty starts a new download from that
// file (opened read-only, a regular file only; a download left unfinished is
// closed first); a name that cannot be opened starts nothing and leaves an
// unfinished download open. An empty name goes on with the open one. Each call reads up to 2044
// bytes and sends them as one long transfer: the word count (bytes / 2 rounded up), then the words,
// two file bytes each, the first as the high byte (an odd chunk's last word is padded with a 0
// byte). At the end of the file the file is closed and a transfer with word count 0 marks the end.
// Returns the bytes sent (1..2044); 0 when the end was sent and the download
// is complete; -1 when the file cannot be opened (or the name holds a NUL),
// an empty name finds no download open, the read fails, or the board does not
// take the transfer (not accepted, or busy for 1000 ms). After -1 no file is
// open, except after a name that could not be opened. Host thread; calls are
// serialised.
std::int32_t DtmgrFileCall(std::string_view fname) noexcept;

// True while a download is open (for tests).
bool DownloadOpen() noexcept;

}  // namespace orx
