# Cross-builds a static hexloom for 64-bit IBM Z Linux, which is big-endian,
# run under qemu's user-mode emulator.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(hexloom_cross_triple s390x-linux-gnu)
set(hexloom_cross_emulator qemu-s390x-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
