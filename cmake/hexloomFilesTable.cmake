# cmake -DBASE=<dir> -DROWS=<rows.cmake> -DOUTPUT=<unit> -DSTAMP=<file>
#       -P hexloomFilesTable.cmake
#
# Writes the unit of a table of hexloom_embed_files(): the table, its count
# and its search, from templates/files_table.c.in. It runs at build time, as
# the sizes of files that other rules make are known only then; ROWS, which
# the configure wrote, names each file by its path under BASE, so nothing
# in the unit depends on where the build is. The unit is written only when
# its text changes, so that a new file of the same size compiles nothing
# more than its own array; STAMP, touched every time, is what the rule
# makes.
cmake_minimum_required(VERSION 3.25)

set(templates "${CMAKE_CURRENT_LIST_DIR}/templates")
file(READ "${templates}/files_row.c.in" row_template)
file(READ "${templates}/files_declaration.c.in" declaration_template)
set(rows "")
set(declarations "")

function(_hexloom_row symbol literal path)
  if(NOT EXISTS "${BASE}/${path}" OR IS_DIRECTORY "${BASE}/${path}")
    message(FATAL_ERROR "hexloom_embed_files: there is no file ${BASE}/${path}")
  endif()
  file(SIZE "${BASE}/${path}" size)
  string(CONFIGURE "${row_template}" row @ONLY)
  string(CONFIGURE "${declaration_template}" declaration @ONLY)
  set(rows "${rows}${row}" PARENT_SCOPE)
  set(declarations "${declarations}${declaration}" PARENT_SCOPE)
endfunction()

include("${ROWS}")
configure_file("${templates}/files_table.c.in" "${OUTPUT}" @ONLY NEWLINE_STYLE UNIX)
file(TOUCH "${STAMP}")
