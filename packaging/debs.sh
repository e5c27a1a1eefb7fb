#!/bin/sh
# Builds the Debian packages in BUILD_DIR (default build/package): the
# libraries, the tools and the API reference for the prefix /usr with
# Debian's hardening flags, then cpack -G DEB. Prints the packages' paths.
set -eu
cd "$(dirname "$0")/.."
build=${1:-build/package}
cppflags=$(dpkg-buildflags --get CPPFLAGS)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CFLAGS) $cppflags" \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $cppflags" \
  -DCMAKE_SHARED_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  -DVQ4210_WERROR=ON -DVQ4210_BUILD_TESTS=OFF -DVQ4210_BUILD_DOCS=ON -DVQ4210_DEBIAN_PACKAGES=ON >/dev/null
cmake --build "$build" -j "$(nproc)"
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/*.deb
