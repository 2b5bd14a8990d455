# Cross-builds a static hexloom for 32-bit x86 Linux, which x86-64 Linux
# runs as it is: no emulator.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(hexloom_cross_triple i686-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
