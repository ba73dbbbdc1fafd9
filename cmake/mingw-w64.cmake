# The 64-bit Windows build (x64); cmake/mingw-w64-i686.cmake is the 32-bit one.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(MINGW_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
