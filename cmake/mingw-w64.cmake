# Cross-build for Windows with mingw-w64; included by the toolchain files of
# each architecture after they set VQ4210_MINGW_TRIPLET.
# The compilers of the POSIX thread model provide std::mutex and std::thread.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${VQ4210_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VQ4210_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${VQ4210_MINGW_TRIPLET}-windres)
set(CMAKE_DLLTOOL ${VQ4210_MINGW_TRIPLET}-dlltool)

set(CMAKE_FIND_ROOT_PATH /usr/${VQ4210_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
