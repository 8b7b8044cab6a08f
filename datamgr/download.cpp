// File download: one chunk of the file per call, through the board's long
// transfer. The file named by the hosting program is opened for reading
// only, and only when it is a regular file; nothing here creates or writes a
// file.
#include "datamgr/download.h"

#include "link/link.h"

#include <orxfile.h>

#include <array>
#include <cstdio>
#include <mutex>
#include <string>

namespace orx {
namespace {

struct DownloadState {
    std::mutex lock;  // one call at a time (the board transfer is inside)
    std::FILE* file = nullptr;
};

DownloadState& State() {
    static DownloadState s;
    return s;
}

void Close(DownloadState& s) {
    if (s.file != nullptr) std::fclose(s.file);
    s.file = nullptr;
}

// Reads up to `out.size()` bytes; -1 when the read fails.
std::int64_t ReadChunk(std::FILE* f, std::array<std::uint8_t, kDownloadChunk>& out) {
    std::size_t n = 0;
    while (n < out.size()) {
        const std::size_t got = std::fread(out.data() + n, 1, out.size() - n, f);
        n += got;
        if (got == 0) break;
    }
    if (std::ferror(f) != 0) return -1;
    return static_cast<std::int64_t>(n);
}

}  // namespace

std::int32_t DtmgrFileCall(std::string_view fname) noexcept {
    DownloadState& s = State();
    std::lock_guard guard(s.lock);
    if (!fname.empty()) {
        // A name that cannot be opened starts no new download: an unfinished
        // one stays open and its next empty-name call goes on.
        if (fname.find('\0') != std::string_view::npos) return kDownloadFailed;
        const std::string path(fname);
        int error = 0;
        std::FILE* file = OrxFileOpenRead(path.c_str(), &error);
        if (file == nullptr) {
            std::fprintf(stderr, "ORX: the download file \"%.200s\" is not sent: %s.\n",
                         path.c_str(), OrxFileErrorText(error));
            return kDownloadFailed;
        }
        Close(s);
        s.file = file;
    } else if (s.file == nullptr) {
        return kDownloadFailed;
    }

    std::array<std::uint8_t, kDownloadChunk> chunk{};
    const std::int64_t bytes = ReadChunk(s.file, chunk);
    if (bytes < 0) {
        Close(s);
        return kDownloadFailed;
    }
    if (bytes == 0) Close(s);  // the end: an empty chunk follows
    if (bytes % 2 != 0) chunk[static_cast<std::size_t>(bytes)] = 0;  // padding byte
    const auto words = static_cast<std::int32_t>((bytes + 1) / 2);
    if (BoardWriteLong(chunk, words) != words) {
        Close(s);
        return kDownloadFailed;
    }
    return static_cast<std::int32_t>(bytes);
}

bool DownloadOpen() noexcept {
    DownloadState& s = State();
    std::lock_guard guard(s.lock);
    return s.file != nullptr;
}

}  // namespace orx
