# Cross-build for 32-bit Windows with mingw-w64. The win32-thread flavour
# of the compilers is named on purpose: the posix one would make the DLL
# import libwinpthread-1.dll.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(MARVOT_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${MARVOT_MINGW_TRIPLE}-gcc-win32)
set(CMAKE_CXX_COMPILER ${MARVOT_MINGW_TRIPLE}-g++-win32)
set(CMAKE_RC_COMPILER ${MARVOT_MINGW_TRIPLE}-windres)
set(CMAKE_DLLTOOL ${MARVOT_MINGW_TRIPLE}-dlltool)

set(CMAKE_FIND_ROOT_PATH /usr/${MARVOT_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Lets CTest run the cross-built programs.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
