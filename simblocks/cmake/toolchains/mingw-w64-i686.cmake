# 32-bit Windows with Debian's mingw-w64 cross compiler: the ".mexw32"
# plug-ins, and for the tests the host program (32-bit wine).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(CMAKE_DLLTOOL i686-w64-mingw32-dlltool)
# Single-precision arithmetic in SSE registers, as the 64-bit builds do: the
# x87 unit's wider intermediate results would make the FLT blocks' outputs
# differ between the widths, and its square root needs libm.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
set(SIMBLOCKS_DLLTOOL_MACHINE i386)
# The stdcall entry of sf_dll_entry_windows.c, decorated.
set(SIMBLOCKS_DLL_ENTRY _DllMainCRTStartup@12)
set(CMAKE_C_STANDARD_LIBRARIES "" CACHE STRING "" FORCE)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
