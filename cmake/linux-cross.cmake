# The common part of the linux-<processor>.cmake toolchain files: hexloom
# for another Linux processor, built with Debian's cross compiler for
# hexloom_cross_triple, and run under hexloom_cross_emulator where the host
# cannot run it as it is. The build links hexloom statically on Linux
# (HEXLOOM_STATIC), so it runs without that processor's C library installed.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${hexloom_cross_triple}-gcc)
set(CMAKE_CXX_COMPILER ${hexloom_cross_triple}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${hexloom_cross_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Found on the PATH when the tests run it, so that a missing emulator shows
# as a failure to start it there. -L names where Debian's cross toolchain
# keeps the target's C library, so that a dynamically linked program runs
# too. An emulator named on the command line wins, and
# -DCMAKE_CROSSCOMPILING_EMULATOR= (empty) builds without one.
if(hexloom_cross_emulator AND NOT DEFINED CACHE{CMAKE_CROSSCOMPILING_EMULATOR})
  set(CMAKE_CROSSCOMPILING_EMULATOR ${hexloom_cross_emulator} -L /usr/${hexloom_cross_triple})
endif()
