#!/bin/sh
# Runs a Windows program under wine, quietly and unattended.
# Usage: wine.sh PREFIX ARCH PROGRAM [ARGUMENT...]
#        wine.sh PREFIX ARCH --stop    waits until wine's server has ended
# PREFIX is the folder of wine's configuration, made on first use; ARCH is
# win32 or win64.
export WINEPREFIX="$1" WINEARCH="$2" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
shift 2
if [ "$1" = --stop ]; then
  exec wineserver -w
fi
exec wine "$@" </dev/null
