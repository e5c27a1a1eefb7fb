#!/bin/sh
# Packs the Windows ZIP from the two cross-build trees: under x86\ and x64\
# each architecture's files as its install rules lay them out (the DLLs,
# vq42xx.exe where the tree built it, the import libraries, the module
# definitions, the CMake package, the headers), and README-windows.txt, the
# licence, the changelog and the README beside them, and the documents of the
# driver and the program under docs\.
# Usage: windows-zip.sh I686_BUILD X86_64_BUILD OUTPUT.zip
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
i686=$1
x86_64=$2
output=$(realpath -m "$3")

# The project version a build tree was configured with.
tree_version() {
  sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$1/CMakeCache.txt"
}
version=$(tree_version "$i686")
if [ "$(tree_version "$x86_64")" != "$version" ]; then
  echo "windows-zip.sh: $i686 is version $version, $x86_64 is $(tree_version "$x86_64")" >&2
  exit 1
fi

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
top=vq4210-4220-$version-windows

# Installs what a user needs of the build tree $1, stripped, into the folder $2.
stage_architecture() {
  for component in runtime session_runtime dev tools; do
    cmake --install "$1" --prefix "$stage/$top/$2" --component "$component" --strip >/dev/null
  done
  rm -rf "$stage/$top/$2/share"
}
stage_architecture "$i686" x86
stage_architecture "$x86_64" x64
cp "$root/packaging/README-windows.txt" "$stage/$top/README-windows.txt"
cp "$root/LICENSE" "$stage/$top/LICENSE.txt"
cp "$root/CHANGELOG.md" "$stage/$top/CHANGELOG.md"
cp "$root/README.md" "$stage/$top/README.md"
mkdir "$stage/$top/docs"
for document in cli.md demo.md demo-waveform.svg hardware.md install.md performance.md recording.md; do
  cp "$root/docs/$document" "$stage/$top/docs/"
done

rm -f "$output"
(cd "$stage" && zip -qrX "$output" "$top")
echo "$output"
