# Cross build for Windows with Debian's mingw-w64 (POSIX thread model, so
# std::thread and std::mutex work). ORX_MINGW_ARCH picks the target:
# x86_64 (64-bit hosts) or i686 (32-bit hosts: VB6, older Delphi).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_VERSION 6.1)
if(NOT ORX_MINGW_ARCH)
  set(ORX_MINGW_ARCH x86_64)
endif()
set(ORX_MINGW_ARCH ${ORX_MINGW_ARCH} CACHE STRING "mingw-w64 target: x86_64 or i686")
set(CMAKE_SYSTEM_PROCESSOR ${ORX_MINGW_ARCH})
set(_triple ${ORX_MINGW_ARCH}-w64-mingw32)

set(CMAKE_C_COMPILER ${_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_triple}-windres)
set(ORX_WIDL ${_triple}-widl CACHE STRING "IDL compiler for the type library")

set(CMAKE_FIND_ROOT_PATH /usr/${_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests run under Wine (64-bit programs only: these machines run no 32-bit ones).
if(ORX_MINGW_ARCH STREQUAL "x86_64")
  find_program(ORX_WINE wine)
  if(ORX_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${ORX_WINE})
  endif()
endif()
