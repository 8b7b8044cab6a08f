// Opening files for the module: the C runtime's open, not inherited by child
// processes, in binary mode, then _fstat: only a regular file is kept (a
// device such as NUL or CON, a pipe or a directory is refused). A new trace
// file gets the rights its folder gives its owner (read and write for the
// file's owner).
#include "orxfile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

namespace {

int KindOf(unsigned mode) {
    if ((mode & _S_IFMT) == _S_IFREG) return 0;
    if ((mode & _S_IFMT) == _S_IFDIR) return EISDIR;
    if ((mode & _S_IFMT) == _S_IFIFO) return ORX_FILE_IS_FIFO;
    if ((mode & _S_IFMT) == _S_IFCHR) return ORX_FILE_IS_DEVICE;
    return ORX_FILE_IS_OTHER;
}

FILE* OpenRegular(const char* path, int flags, const char* mode, int* error) {
    *error = 0;
    if (path == nullptr || *path == '\0') {
        *error = ENOENT;
        return nullptr;
    }
    const int fd = _open(path, flags | _O_NOINHERIT | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) {
        *error = errno;
        struct _stat64 st {};
        if (*error == EACCES && _stat64(path, &st) == 0 && KindOf(st.st_mode) != 0)
            *error = KindOf(st.st_mode);
        return nullptr;
    }
    struct _stat64 st {};
    const int refused = _fstat64(fd, &st) != 0 ? errno : KindOf(st.st_mode);
    FILE* file = refused == 0 ? _fdopen(fd, mode) : nullptr;
    if (file == nullptr) {
        *error = refused != 0 ? refused : errno;
        _close(fd);
    }
    return file;
}

}  // namespace

extern "C" {

FILE* OrxFileOpenAppend(const char* path, int* error) {
    return OpenRegular(path, _O_WRONLY | _O_CREAT | _O_APPEND, "ab", error);
}

FILE* OrxFileOpenRead(const char* path, int* error) {
    return OpenRegular(path, _O_RDONLY, "rb", error);
}

const char* OrxFileErrorText(int error) {
    switch (error) {
        case ENOENT:
            return "it does not exist";
        case EISDIR:
            return "it is a directory";
        case ORX_FILE_IS_FIFO:
            return "it is a pipe, not a regular file";
        case ORX_FILE_IS_DEVICE:
            return "it is a device, not a regular file";
        case ORX_FILE_IS_SOCKET:
            return "it is a socket, not a regular file";
        case ORX_FILE_IS_SYMLINK:
            return "it is a symbolic link, which is not followed";
        case ORX_FILE_IS_OTHER:
            return "it is not a regular file";
        case ORX_FILE_RIGHTS:
            return "its rights cannot be narrowed to its owner";
        default:
            return std::strerror(error);
    }
}

}  // extern "C"

extern "C" int OrxModulePath(const void* address, char* buf, size_t size) {
    if (buf == nullptr || size == 0) return -1;
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<LPCSTR>(address), &module))
        return -1;
    const DWORD length = GetModuleFileNameA(module, buf, static_cast<DWORD>(size));
    if (length == 0 || length >= size) return -1;
    return 0;
}
