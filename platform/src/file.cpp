// Opening files for the module: POSIX open with close-on-exec, without
// blocking, then fstat: only a regular file is kept.
#include "orxfile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Opens regular files as stdio streams and refuses everything else, with a reason that is either
// an errno value or an ORX_FILE_ code. Both open calls go through OpenRegular, which judges the
// descriptor it already holds, so the verdict is about the very file it returns. The path is
// looked at again only to explain a failed open. OrxModulePath stands apart and finds the file
// that a code or data address was loaded from.
int KindOf(mode_t mode) {
    if (S_ISREG(mode)) return 0;
    if (S_ISDIR(mode)) return EISDIR;
    if (S_ISFIFO(mode)) return ORX_FILE_IS_FIFO;
    if (S_ISCHR(mode) || S_ISBLK(mode)) return ORX_FILE_IS_DEVICE;
    if (S_ISSOCK(mode)) return ORX_FILE_IS_SOCKET;
    if (S_ISLNK(mode)) return ORX_FILE_IS_SYMLINK;
    return ORX_FILE_IS_OTHER;
}

// The reason for a failed open: what the path names where the system's
// number says little (a FIFO without a reader, a socket, a link not followed).
int OpenFailure(const char* path, int error, bool follow) {
    if (error != ENXIO && error != ELOOP && error != EWOULDBLOCK && error != EOPNOTSUPP)
        return error;
    struct stat st {};
    // With O_NOFOLLOW a final link fails as ELOOP; lstat then sees the link itself, where stat
    // would report its target.
    const int rc = follow ? stat(path, &st) : lstat(path, &st);
    if (rc != 0) return error;
    const int kind = KindOf(st.st_mode);
    // A kind of 0 (regular by now) keeps the open's own error, so a failure never reports 0.
    return kind != 0 ? kind : error;
}

FILE* OpenRegular(const char* path, int flags, const char* mode, bool ownerOnly, int* error) {
    *error = 0;
    if (path == nullptr || *path == '\0') {
        *error = ENOENT;
        return nullptr;
    }
    const bool follow = (flags & O_NOFOLLOW) == 0;
    // O_NONBLOCK keeps a FIFO from hanging the open until its other end appears.
    const int fd = open(path, flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0600);
    if (fd < 0) {
        *error = OpenFailure(path, errno, follow);
        return nullptr;
    }
    struct stat st {};
    int refused = fstat(fd, &st) != 0 ? errno : KindOf(st.st_mode);
    // The 0600 given to open counts only for a new file. An existing 0644 file has 0644 & 077 =
    // 044, so it is narrowed here.
    if (refused == 0 && ownerOnly && (st.st_mode & 077) != 0 && fchmod(fd, 0600) != 0)
        refused = ORX_FILE_RIGHTS;
    if (refused == 0) {
        const int status = fcntl(fd, F_GETFL);
        if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) refused = errno;
    }
    FILE* file = refused == 0 ? fdopen(fd, mode) : nullptr;
    if (file == nullptr) {
        *error = refused != 0 ? refused : errno;
        // No stream took over the descriptor. The error is stored first because close may change
        // errno.
        close(fd);
    }
    return file;
}

}  // namespace

extern "C" {

FILE* OrxFileOpenAppend(const char* path, int* error) {
    return OpenRegular(path, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW, "a", true, error);
}

FILE* OrxFileOpenRead(const char* path, int* error) {
    return OpenRegular(path, O_RDONLY, "rb", false, error);
}

const char* OrxFileErrorText(int error) {
    switch (error) {
        case ENOENT:
            return "it does not exist";
        case EISDIR:
            return "it is a directory";
        case ORX_FILE_IS_FIFO:
            return "it is a FIFO (named pipe), not a regular file";
        case ORX_FILE_IS_DEVICE:
            return "it is a device, not a regular file";
        case ORX_FILE_IS_SOCKET:
            return "it is a socket, not a regular file";
        case ORX_FILE_IS_SYMLINK:
            return "it is a symbolic link, which is not followed";
        case ORX_FILE_IS_OTHER:
            return "it is not a regular file";
        case ORX_FILE_RIGHTS:
            return "others may read it and its rights cannot be narrowed to its owner";
        default:
            return std::strerror(error);
    }
}

}  // extern "C"

extern "C" int OrxModulePath(const void* address, char* buf, size_t size) {
    Dl_info info{};
    if (buf == nullptr || ::dladdr(address, &info) == 0 || info.dli_fname == nullptr) return -1;
    char resolved[PATH_MAX];
    if (::realpath(info.dli_fname, resolved) == nullptr) return -1;
    const std::size_t length = std::strlen(resolved);
    // The terminator must fit too: 10 characters need a size of 11. A longer path fails and is not
    // cut.
    if (length + 1 > size) return -1;
    std::memcpy(buf, resolved, length + 1);
    return 0;
}
