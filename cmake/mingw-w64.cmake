# Cross-build for 64-bit Windows with MinGW-w64 (Debian's g++-mingw-w64-x86-64). The POSIX
# thread model gives std::thread; everything, the C++ runtime and winpthread included, is linked
# statically so the programs and libraries run on a Windows that has none of MinGW's DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
# No GDAL for MinGW here: `zev export` stays out of the Windows build.
set(ZEV_GDAL OFF CACHE BOOL "Build the export of features to GIS and CAD files (needs GDAL)")
