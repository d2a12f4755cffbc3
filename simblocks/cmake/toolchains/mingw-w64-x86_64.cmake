# 64-bit Windows with Debian's mingw-w64 cross compiler: the ".mexw64"
# plug-ins, and for the tests the host program run under wine64.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_DLLTOOL x86_64-w64-mingw32-dlltool)
set(SIMBLOCKS_DLLTOOL_MACHINE i386:x86-64)
# The DLL entry of a plug-in that links no C run-time (sf_dll_entry_windows.c).
set(SIMBLOCKS_DLL_ENTRY DllMainCRTStartup)
# Nothing besides what a target names: the plug-ins import libmx and libmex alone.
set(CMAKE_C_STANDARD_LIBRARIES "" CACHE STRING "" FORCE)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
