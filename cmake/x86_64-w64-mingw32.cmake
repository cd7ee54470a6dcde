# 64-bit Windows, for testing only: the same Windows code paths and the same x87 long double, runnable
# under wine64 on machines whose kernel cannot start the 32-bit wine loader. No board's DLL is 64-bit.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
