// Opening files for the module: the C runtime's open, not inherited by child
// processes, in binary mode. A new trace file gets the rights its folder
// gives its owner (read and write for the file's owner).
#include "orxfile.h"

#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

namespace {

FILE* OpenWith(const char* path, int flags, const char* mode, int* error) {
    *error = 0;
    if (path == nullptr || *path == '\0') {
        *error = ENOENT;
        return nullptr;
    }
    const int fd = _open(path, flags | _O_NOINHERIT | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) {
        *error = errno;
        return nullptr;
    }
    FILE* file = _fdopen(fd, mode);
    if (file == nullptr) {
        *error = errno;
        _close(fd);
    }
    return file;
}

}  // namespace

extern "C" {

FILE* OrxFileOpenAppend(const char* path, int* error) {
    return OpenWith(path, _O_WRONLY | _O_CREAT | _O_APPEND, "ab", error);
}

FILE* OrxFileOpenRead(const char* path, int* error) {
    return OpenWith(path, _O_RDONLY, "rb", error);
}

}  // extern "C"
