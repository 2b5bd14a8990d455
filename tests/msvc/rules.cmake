# clang-cl takes a path that starts with /, as every path does here, for
# one of its options where the name's first letters spell one ("/work" is
# /w): CMake puts -- before the source for clang-cl, but not for a compiler
# that it identifies as MSVC, as it does the stand-in under -U__clang__.
foreach(rule COMPILE_OBJECT CREATE_PREPROCESSED_SOURCE CREATE_ASSEMBLY_SOURCE)
  foreach(lang C CXX)
    string(REPLACE "-c <SOURCE>" "-c -- <SOURCE>" CMAKE_${lang}_${rule} "${CMAKE_${lang}_${rule}}")
  endforeach()
endforeach()
