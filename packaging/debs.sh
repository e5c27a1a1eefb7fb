#!/bin/sh
# Builds the Debian packages in BUILD_DIR (default build/package): the
# libraries, the tools and the API reference for the prefix /usr (the preset
# package) with Debian's hardening flags, then cpack -G DEB. Prints the
# packages' paths.
set -eu
cd "$(dirname "$0")/.."
build=${1:-build/package}
cppflags=$(dpkg-buildflags --get CPPFLAGS)
cmake --preset package -B "$build" \
  -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CFLAGS) $cppflags" \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $cppflags" \
  -DCMAKE_SHARED_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$build" -j "$(nproc)"
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/*.deb
