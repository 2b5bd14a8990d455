# A stand-in for MSVC on Debian: clang-cl 19 for 64-bit Windows (or 32-bit,
# where clang-cl-i686.cmake names it), with MinGW-w64's headers, linked by
# lld-link against MinGW-w64's import libraries of msvcrt.dll and
# kernel32.dll, the programs run under Wine. It has no C++ library and no
# MSVC runtime of its own: test programs declare the few msvcrt functions
# they use (MinGW's <stdlib.h>, and <stdio.h> in C++, do not compile under
# clang-cl), and start at an entry point of the stand-in's (entry.c), which
# calls main and then msvcrt's exit, so that stdout is flushed.
#
#   -DCMAKE_TOOLCHAIN_FILE=tests/msvc/clang-cl.cmake [-DHEXLOOM_STAND_IN=Clang]
#
# HEXLOOM_STAND_IN is MSVC by default: clang-cl compiles with __clang__
# undefined, so that the headers (MinGW's and hexloom's) take cl.exe's paths
# and CMake identifies the compiler as MSVC, and C++ with cl.exe's default
# __cplusplus of 199711L. Clang leaves clang-cl as it is.
if(NOT hexloom_msvc_processor)
  set(hexloom_msvc_processor x86_64)
endif()
set(CMAKE_SYSTEM_NAME Windows)
if(hexloom_msvc_processor STREQUAL "x86_64")
  set(CMAKE_SYSTEM_PROCESSOR AMD64)
else()
  set(CMAKE_SYSTEM_PROCESSOR X86)
endif()
set(mingw /usr/${hexloom_msvc_processor}-w64-mingw32)
set(llvm /usr/lib/llvm-19/bin)

# Debian's clang 19 has no clang-cl command, and clang takes the cl driver
# from the name it is called by (CMake asks the compiler, without its
# arguments, whether it takes cl's options): a link of that name, made once
# a configure, in a folder that the configure's try_compile projects, run
# in the same process, find again through the environment.
if(NOT DEFINED ENV{HEXLOOM_STAND_IN_TOOLS})
  set(ENV{HEXLOOM_STAND_IN_TOOLS} "${CMAKE_BINARY_DIR}/stand-in")
  file(MAKE_DIRECTORY "$ENV{HEXLOOM_STAND_IN_TOOLS}")
  file(CREATE_LINK "${llvm}/clang" "$ENV{HEXLOOM_STAND_IN_TOOLS}/clang-cl" SYMBOLIC)
  # The entry point, compiled here, as no CMake rule can make what its
  # compiler checks link, in a library, which a DLL takes nothing of.
  execute_process(COMMAND "$ENV{HEXLOOM_STAND_IN_TOOLS}/clang-cl"
      --target=${hexloom_msvc_processor}-pc-windows-msvc /GS- /O2 /c
      "/Fo$ENV{HEXLOOM_STAND_IN_TOOLS}/entry.obj" -- "${CMAKE_CURRENT_LIST_DIR}/entry.c"
    RESULT_VARIABLE rc)
  if(rc EQUAL 0)
    execute_process(COMMAND "${llvm}/llvm-lib" "/out:$ENV{HEXLOOM_STAND_IN_TOOLS}/entry.lib"
        "$ENV{HEXLOOM_STAND_IN_TOOLS}/entry.obj"
      RESULT_VARIABLE rc)
  endif()
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "clang-cl.cmake: the stand-in's entry point does not compile")
  endif()
endif()
set(tools "$ENV{HEXLOOM_STAND_IN_TOOLS}")

set(CMAKE_C_COMPILER "${tools}/clang-cl")
set(CMAKE_CXX_COMPILER "${tools}/clang-cl")
set(CMAKE_LINKER "${llvm}/lld-link")
set(CMAKE_AR "${llvm}/llvm-lib")
set(CMAKE_RC_COMPILER "${llvm}/llvm-rc")
set(CMAKE_MT "${llvm}/llvm-mt")

# No __security_cookie without the MSVC runtime; MinGW's stdio without its
# own printf, which needs MinGW's runtime.
set(flags "--target=${hexloom_msvc_processor}-pc-windows-msvc /GS- /imsvc ${mingw}/include \
-D__USE_MINGW_ANSI_STDIO=0")
if(NOT HEXLOOM_STAND_IN STREQUAL "Clang")
  string(APPEND flags " -U__clang__")
endif()
set(CMAKE_C_FLAGS_INIT "${flags}")
set(CMAKE_CXX_FLAGS_INIT "${flags}")
if(NOT HEXLOOM_STAND_IN STREQUAL "Clang")
  string(APPEND CMAKE_CXX_FLAGS_INIT
    " -Wno-builtin-macro-redefined -U__cplusplus -D__cplusplus=199711L")
endif()

# The stand-in's runtime instead of MSVC's: the entry point, msvcrt.dll and
# kernel32.dll; a DLL has no entry point of its own. MinGW's import
# libraries carry no SafeSEH table, which 32-bit lld-link asks for.
set(link "/nodefaultlib")
if(hexloom_msvc_processor STREQUAL "i686")
  string(APPEND link " /safeseh:no")
endif()
set(CMAKE_EXE_LINKER_FLAGS_INIT "${link} /entry:hexloom_stand_in_entry /subsystem:console")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${link} /noentry")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${link} /noentry")
foreach(lang C CXX)
  set(CMAKE_${lang}_STANDARD_LIBRARIES
    "\"${tools}/entry.lib\" \"${mingw}/lib/libmsvcrt.a\" \"${mingw}/lib/libkernel32.a\"")
endforeach()

set(CMAKE_USER_MAKE_RULES_OVERRIDE "${CMAKE_CURRENT_LIST_DIR}/rules.cmake")

set(CMAKE_FIND_ROOT_PATH ${mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
