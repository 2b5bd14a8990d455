# Cross-builds hexloom.exe for 64-bit Windows with Debian's MinGW-w64 (posix
# threads flavour) and runs what it builds under Wine. mingw-w64-i686.cmake
# names another processor and includes this file.
if(NOT hexloom_mingw_processor)
  set(hexloom_mingw_processor x86_64)
endif()
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${hexloom_mingw_processor})

set(CMAKE_C_COMPILER ${hexloom_mingw_processor}-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER ${hexloom_mingw_processor}-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER ${hexloom_mingw_processor}-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${hexloom_mingw_processor}-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained .exe: no MinGW runtime DLLs to ship next to it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# An emulator named on the command line wins, and
# -DCMAKE_CROSSCOMPILING_EMULATOR= (empty) builds without one.
# The loader of the build's own width runs the .exe in the process it
# starts: Debian's wine prefers the 32-bit one, which hands a 64-bit .exe to
# start.exe and a second process, where a signal sent to the first never
# arrives.
if(NOT DEFINED CACHE{CMAKE_CROSSCOMPILING_EMULATOR})
  if(hexloom_mingw_processor STREQUAL "x86_64")
    find_program(HEXLOOM_WINE_LOADER NAMES wine64 wine PATHS /usr/lib/wine)
  else()
    find_program(HEXLOOM_WINE_LOADER NAMES wine PATHS /usr/lib/wine)
  endif()
  if(HEXLOOM_WINE_LOADER)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${HEXLOOM_WINE_LOADER}")
  endif()
endif()
