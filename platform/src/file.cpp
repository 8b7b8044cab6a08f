// Opening files for the module: POSIX open with close-on-exec.
#include "orxfile.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

FILE* OpenWith(const char* path, int flags, const char* mode, int* error) {
    *error = 0;
    if (path == nullptr || *path == '\0') {
        *error = ENOENT;
        return nullptr;
    }
    const int fd = open(path, flags | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = errno;
        return nullptr;
    }
    FILE* file = fdopen(fd, mode);
    if (file == nullptr) {
        *error = errno;
        close(fd);
    }
    return file;
}

}  // namespace

extern "C" {

FILE* OrxFileOpenAppend(const char* path, int* error) {
    return OpenWith(path, O_WRONLY | O_CREAT | O_APPEND, "a", error);
}

FILE* OrxFileOpenRead(const char* path, int* error) {
    return OpenWith(path, O_RDONLY, "rb", error);
}

}  // extern "C"
