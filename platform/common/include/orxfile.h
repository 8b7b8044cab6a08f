/*
 * orxfile.h: opening the files the module is asked to use. Both forms are
 * kept from child processes; the read form never creates a file.
 */
#ifndef ORX_PLATFORM_ORXFILE_H
#define ORX_PLATFORM_ORXFILE_H

#include <stdio.h>

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Opens `path` for appending text, creating it readable and writable by its
   owner only when it does not exist. NULL on failure, with the system's
   error number in *error (errno values). */
ORXPLAT_API FILE* OrxFileOpenAppend(const char* path, int* error);
/* Opens an existing file `path` for reading its bytes unchanged. NULL on
   failure, with the error number in *error (errno values). */
ORXPLAT_API FILE* OrxFileOpenRead(const char* path, int* error);

#ifdef __cplusplus
}
#endif

#endif /* ORX_PLATFORM_ORXFILE_H */
