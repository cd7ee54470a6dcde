# 32-bit Windows, the target: the board's KORVEX.dll is a 32-bit DLL, so only a 32-bit process can load it.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
