#!/bin/sh
# Builds the client program client/client.c against an installed copy of the
# libraries twice, with find_package (the CMake project client/) and with
# pkg-config, checks that each loads the installed libraries, and runs both on
# the simulated instruments.
# Usage: clients.sh WORK_DIR [PREFIX]
# PREFIX is where the copy was installed; without it, the copy installed on
# the system, which both ways must find with no path given.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$1
prefix=${2:-}
rm -rf "$work"
mkdir -p "$work"

if [ -n "$prefix" ]; then
  export CMAKE_PREFIX_PATH="$prefix"
  PKG_CONFIG_PATH=$(dirname "$(find "$prefix" -name vq42xx.pc)")
  export PKG_CONFIG_PATH
fi
libdir=$(pkg-config --variable=libdir vq42xx)
if [ -n "$prefix" ]; then
  export LD_LIBRARY_PATH="$libdir"
fi

# Fails unless PROGRAM loads both libraries from $libdir.
loads_installed_libraries() {
  for library in libvq4210-4220.so.1 libvq42xx.so.1; do
    loaded=$(ldd "$1" | awk -v library="$library" '$1 == library { print $3 }')
    if [ -z "$loaded" ] || [ "$(realpath "$loaded")" != "$(realpath "$libdir/$library")" ]; then
      echo "$1 loads $library from '${loaded}', not from $libdir" >&2
      return 1
    fi
  done
}

echo "-- client built with find_package"
cmake -S "$here/client" -B "$work/cmake" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$work/cmake.log" 2>&1 ||
  { cat "$work/cmake.log"; exit 1; }
cmake --build "$work/cmake" >>"$work/cmake.log" 2>&1 || { cat "$work/cmake.log"; exit 1; }
loads_installed_libraries "$work/cmake/client"
VQ4210_VISA=@sim "$work/cmake/client"

echo "-- client built with pkg-config"
version=$(pkg-config --modversion vq42xx)
[ "$(pkg-config --modversion vq4210-4220)" = "$version" ]
# shellcheck disable=SC2046  # the flags are words
cc -std=c99 -Wall -Wextra -Werror -DVQ_EXPECTED_VERSION="\"$version\"" \
  $(pkg-config --cflags vq4210-4220 vq42xx) "$here/client/client.c" -o "$work/pkg-config-client" \
  $(pkg-config --libs vq4210-4220 vq42xx)
loads_installed_libraries "$work/pkg-config-client"
VQ4210_VISA=@sim "$work/pkg-config-client"
