# Cross-builds a static hexloom for 64-bit ARM Linux, run under qemu's
# user-mode emulator.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(hexloom_cross_triple aarch64-linux-gnu)
set(hexloom_cross_emulator qemu-aarch64-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
