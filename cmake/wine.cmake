# How the programs of a Windows cross build run here: through wine, quietly,
# and in the wine prefix that WINEPREFIX names, or else in one of the build's
# own, never in the user's. Gives VIVIVED_WINE_RUN, the command to run a
# program with; included only where the toolchain found wine.
list(GET CMAKE_CROSSCOMPILING_EMULATOR 0 wine_program)
get_filename_component(wine_dir "${wine_program}" DIRECTORY)
# The server itself, not a wrapper that adds options of its own (Debian's
# adds -p0).
find_program(VIVIVED_WINESERVER NAMES wineserver64 wineserver PATHS "${wine_dir}" NO_DEFAULT_PATH)
if(NOT VIVIVED_WINESERVER)
  find_program(VIVIVED_WINESERVER NAMES wineserver REQUIRED)
endif()
# setarch and flock come with util-linux.
find_program(VIVIVED_SETARCH setarch REQUIRED)
set(VIVIVED_WINE_RUN ${CMAKE_BINARY_DIR}/wine-run)
file(CONFIGURE OUTPUT ${VIVIVED_WINE_RUN} @ONLY CONTENT [[#!/bin/sh
# Runs a Windows program of this build through wine, so that runs started
# side by side, by the hundred, all start:
# - The address space is not randomized (setarch -R, which the program's own
#   processes inherit). Wine without its preloader, as Debian ships it, takes
#   the range of the shared user data (0x7ffe0000) only after the loader's
#   heap is placed, and the kernel places that heap anywhere in the gigabyte
#   above the loader (0x7d000000): about one start in seven thousand finds
#   its heap there and ends at once with status 1, quietly, before the
#   program is loaded.
# - The wineserver is started here and kept for a minute after the last
#   program ends, not left to wine, whose server (Debian's) leaves, with the
#   prefix's services, within seconds of the last program's end, for the
#   next run to start again. A server already running is kept as it is (the
#   command then ends at once).
# - The first run makes the wine prefix and the others wait for it: wine runs
#   that start together on a prefix not yet made fail. The lock is not passed
#   on (-o): the wineserver would hold it as long as it runs.
WINEPREFIX="${WINEPREFIX:-@CMAKE_BINARY_DIR@/wine-prefix}"
WINEDEBUG="${WINEDEBUG:--all}"
export WINEPREFIX WINEDEBUG
mkdir -p "$WINEPREFIX"
"@VIVIVED_WINESERVER@" -p60 </dev/null >/dev/null 2>&1
if [ ! -e "$WINEPREFIX/.made" ]; then
  flock -o "$WINEPREFIX/.making" sh -c \
    '[ -e "$WINEPREFIX/.made" ] || { "$@" wineboot --init >/dev/null 2>&1 && : >"$WINEPREFIX/.made"; }' \
    sh "@VIVIVED_SETARCH@" -R "@wine_program@"
fi
exec "@VIVIVED_SETARCH@" -R "@wine_program@" "$@"
]])
file(CHMOD ${VIVIVED_WINE_RUN} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
     GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
