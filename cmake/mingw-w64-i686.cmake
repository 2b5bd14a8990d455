# Cross-builds a 32-bit hexloom.exe with Debian's MinGW-w64, run under the
# 32-bit side of Wine (wine32).
set(hexloom_mingw_processor i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
