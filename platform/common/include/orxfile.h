/*
 * orxfile.h: opening the files the module and the programs are asked to use.
 *
 * Every file is opened without blocking (a FIFO or a device never stalls the
 * caller at its open) and kept only when it is a regular file; anything else
 * is refused with a reason that names it. Both forms are kept from child
 * processes; the read form never creates a file.
 */
#ifndef ORX_PLATFORM_ORXFILE_H
#define ORX_PLATFORM_ORXFILE_H

#include <stdio.h>

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Reasons beside the system's error numbers (errno values, all positive;
   a missing file is ENOENT, a directory EISDIR): the path names something
   that is not a regular file, or the append form's rules refuse it. */
#define ORX_FILE_IS_FIFO (-1)    /* a FIFO (named pipe) */
#define ORX_FILE_IS_DEVICE (-2)  /* a character or block device */
#define ORX_FILE_IS_SOCKET (-3)  /* a socket */
#define ORX_FILE_IS_OTHER (-4)   /* any other kind that is no regular file */
#define ORX_FILE_IS_SYMLINK (-5) /* a symbolic link (the append form follows none) */
#define ORX_FILE_RIGHTS (-6)     /* its rights could not be narrowed to its owner */

/* Opens the regular file `path` for appending text. It is created readable
   and writable by its owner only; an existing one whose rights give anyone
   else access is brought to that, or refused. A symbolic link is not
   followed. NULL on failure, with the reason in *error. */
ORXPLAT_API FILE* OrxFileOpenAppend(const char* path, int* error);
/* Opens the existing regular file `path` for reading its bytes unchanged
   (symbolic links are followed). NULL on failure, with the reason in *error. */
ORXPLAT_API FILE* OrxFileOpenRead(const char* path, int* error);
/* The reason as a short text for a message, e.g. "it does not exist", "it is
   a directory", "it is a FIFO, not a regular file"; the system's text for
   other error numbers. Static storage. */
ORXPLAT_API const char* OrxFileErrorText(int error);

/* Absolute path of the module (shared object, DLL or program) that contains
   `address` (a function or variable of the calling module): resolved on
   Linux, the system's full path in its ANSI code page on Windows. 0 on
   success; -1 when it cannot be found or buf is too small. */
ORXPLAT_API int OrxModulePath(const void* address, char* buf, size_t size);

#ifdef __cplusplus
}
#endif

#endif /* ORX_PLATFORM_ORXFILE_H */
