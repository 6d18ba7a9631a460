# Cross build for 64-bit Windows with Debian's mingw-w64 (the posix threads
# variant, so that std::thread and std::mutex are there), linked statically so
# that the program needs nothing beside the system's own DLLs. Test programs
# run through wine.
#
#   cmake -B build-win -G Ninja --toolchain cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_prefix x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_prefix}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_prefix}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_prefix}-windres)

# Libraries and headers of the target only; programs of the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${mingw_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C and C++ runtimes and winpthreads go into every program.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# Wine runs the test programs. Debian keeps the 64-bit loader out of PATH; it
# is used directly, which spares the notice of the wrapper about a missing
# 32-bit wine.
find_program(VIVIVED_WINE NAMES wine64 wine PATHS /usr/lib/wine /usr/lib/wine64 NO_DEFAULT_PATH)
if(NOT VIVIVED_WINE)
  find_program(VIVIVED_WINE NAMES wine64 wine)
endif()
if(VIVIVED_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VIVIVED_WINE})
endif()
