#!/bin/sh
# Checks the Windows ZIP: lists it, holds each architecture's files and no
# others, each DLL and program built for its architecture; then builds the
# client program against each architecture's files with its mingw-w64
# compiler, as README-windows.txt tells (by hand and with the CMake package),
# and runs both under wine on the simulated instruments.
# Usage: check_windows_zip.sh ZIP WORK_DIR
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
zip=$(realpath "$1")
work=$(realpath -m "$2")
rm -rf "$work"
mkdir -p "$work"

echo "-- contents"
unzip -l "$zip"
unzip -q "$zip" -d "$work/unpacked"
top=$(ls "$work/unpacked")
case "$top" in vq4210-4220-*-windows) ;; *) echo "unexpected top folder $top" >&2; exit 1 ;; esac
top=$work/unpacked/$top

# Fails unless the file $1 (in the ZIP) is allowed there.
allowed() {
  case "$1" in
    README-windows.txt | LICENSE.txt | CHANGELOG.md | README.md) ;;
    docs/cli.md | docs/demo.md | docs/demo-waveform.svg | docs/hardware.md | docs/install.md | docs/performance.md | \
    docs/recording.md) ;;
    x86/* | x64/*)
      case "${1#*/}" in
        bin/vq4210-4220.dll | bin/vq42xx.dll | bin/vq42xx.exe) ;;
        lib/libvq4210-4220.dll.a | lib/libvq42xx.dll.a | lib/vq4210-4220.def | lib/vq42xx.def) ;;
        lib/cmake/vq4210-4220/vq4210-4220-config*.cmake) ;;
        include/vq4210-4220.h | include/vq4210-4220-codes.h | include/vq42xx.h) ;;
        *) return 1 ;;
      esac ;;
    *) return 1 ;;
  esac
}
(cd "$top" && find . -type f | sed 's|^\./||') | while read -r file; do
  allowed "$file" || { echo "the ZIP should not hold $file" >&2; exit 1; }
done
for file in README-windows.txt LICENSE.txt CHANGELOG.md README.md docs/cli.md docs/install.md; do
  [ -f "$top/$file" ] || { echo "the ZIP lacks $file" >&2; exit 1; }
done

# Checks the folder $1 for the mingw-w64 triplet $2, whose binaries are of the
# object format $3, then builds and runs the client with wine's $4 prefix.
check_architecture() {
  folder=$top/$1
  for file in bin/vq4210-4220.dll bin/vq42xx.dll lib/libvq4210-4220.dll.a lib/libvq42xx.dll.a lib/vq4210-4220.def \
    lib/vq42xx.def lib/cmake/vq4210-4220/vq4210-4220-config.cmake \
    lib/cmake/vq4210-4220/vq4210-4220-config-version.cmake include/vq4210-4220.h include/vq4210-4220-codes.h \
    include/vq42xx.h; do
    [ -f "$folder/$file" ] || { echo "the ZIP lacks $1/$file" >&2; return 1; }
  done
  for binary in "$folder"/bin/*; do
    format=$("$2-objdump" -f "$binary" | sed -n 's/.*file format //p')
    [ "$format" = "$3" ] || { echo "$1/bin/$(basename "$binary") is $format, not $3" >&2; return 1; }
  done

  build=$work/build-$1
  mkdir -p "$build"
  "$2-gcc-posix" -std=c99 -Wall -Wextra -Werror -DVQ_EXPECTED_VERSION="\"$(version)\"" -I "$folder/include" \
    "$root/tests/package/client/client.c" -L "$folder/lib" -lvq42xx -lvq4210-4220 -o "$build/client.exe"
  cmake -S "$root/tests/package/client" -B "$build/cmake" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-$(echo "$2" | cut -d- -f1).cmake" \
    -Dvq4210-4220_DIR="$folder/lib/cmake/vq4210-4220" >"$build/cmake.log" 2>&1 &&
    cmake --build "$build/cmake" >>"$build/cmake.log" 2>&1 || { cat "$build/cmake.log"; return 1; }
  cp "$build/cmake/client.exe" "$build/cmake-client.exe"
  cp "$folder"/bin/*.dll "$build/"

  wine="$root/tests/windows/wine.sh $work/wine-$1 $4"
  $wine wineboot.exe --init
  for program in client.exe cmake-client.exe; do
    echo "-- $1/$program under wine"
    VQ4210_VISA=@sim $wine "$build/$program"
  done
  $wine --stop
}

# The version the ZIP's name carries.
version() {
  basename "$top" | sed 's/^vq4210-4220-//; s/-windows$//'
}

check_architecture x86 i686-w64-mingw32 pei-i386 win32
check_architecture x64 x86_64-w64-mingw32 pei-x86-64 win64
