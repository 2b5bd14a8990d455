# The MSVC stand-in of clang-cl.cmake for 32-bit Windows.
set(hexloom_msvc_processor i686)
include("${CMAKE_CURRENT_LIST_DIR}/clang-cl.cmake")
