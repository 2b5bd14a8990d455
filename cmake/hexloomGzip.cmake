# cmake -DINPUT=<file> -DOUTPUT=<file.gz> -P hexloomGzip.cmake
#
# Writes OUTPUT as the gzip stream of INPUT, for the COMPRESS gzip of
# hexloom_embed() and hexloom_embed_files(): deflate at its best level,
# with no file name in the header and a time of 0, which libarchive takes
# from SOURCE_DATE_EPOCH, so that every build of the same bytes stores the
# same stream.
cmake_minimum_required(VERSION 3.25)
cmake_path(GET OUTPUT PARENT_PATH dir)
file(MAKE_DIRECTORY "${dir}")
set(ENV{SOURCE_DATE_EPOCH} 0)
file(ARCHIVE_CREATE OUTPUT "${OUTPUT}" PATHS "${INPUT}" FORMAT raw COMPRESSION GZip
  COMPRESSION_LEVEL 9)
