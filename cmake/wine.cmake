# How the programs of a Windows cross build run here: through wine, quietly,
# and in the wine prefix that WINEPREFIX names, or else in one of the build's
# own, never in the user's. Gives VIVIVED_WINE_RUN, the command to run a
# program with; included only where the toolchain found wine.
list(GET CMAKE_CROSSCOMPILING_EMULATOR 0 wine_program)
set(VIVIVED_WINE_RUN ${CMAKE_BINARY_DIR}/wine-run)
file(CONFIGURE OUTPUT ${VIVIVED_WINE_RUN} @ONLY CONTENT [[#!/bin/sh
# Runs a Windows program of this build through wine. The first run makes the
# wine prefix and the others wait for it: wine runs that start together on a
# prefix not yet made fail. The lock is not passed on (-o): the wineserver
# that wineboot starts would hold it as long as it runs.
WINEPREFIX="${WINEPREFIX:-@CMAKE_BINARY_DIR@/wine-prefix}"
WINEDEBUG="${WINEDEBUG:--all}"
export WINEPREFIX WINEDEBUG
if [ ! -e "$WINEPREFIX/.made" ]; then
  mkdir -p "$WINEPREFIX"
  flock -o "$WINEPREFIX/.making" sh -c \
    '[ -e "$WINEPREFIX/.made" ] || { "$1" wineboot --init >/dev/null 2>&1 && : >"$WINEPREFIX/.made"; }' \
    sh "@wine_program@"
fi
exec "@wine_program@" "$@"
]])
file(CHMOD ${VIVIVED_WINE_RUN} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
     GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
