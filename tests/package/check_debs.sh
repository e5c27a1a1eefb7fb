#!/bin/sh
# Checks the Debian packages in BUILD_DIR: lintian finds no error, each
# package holds its files and names its dependencies; then installs them on
# this machine with apt, as a user would, builds and runs the clients against
# the installed copy (found with no path given), vq42xx demo and vq42xx
# panel from the installed program, the Python package on the installed
# library and the Tango device server with a PyTango client, and purges them
# again.
# Installing on the machine itself is what CI does: it runs as root on a
# throw-away machine, and only an install by apt resolves the dependencies,
# runs the maintainer scripts and puts the CMake and pkg-config files where
# find_package and pkg-config look without being told.
# Usage: check_debs.sh BUILD_DIR WORK_DIR
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "$1")
work=$2
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
packages="libvq4210-4220-1 libvq42xx1 libvq4210-4220-common libvq4210-4220-dev vq42xx python3-vq42xx vq42xx-tango"
sudo=
[ "$(id -u)" -eq 0 ] || sudo=sudo

deb() {
  ls "$build/$1"_*.deb
}

# Fails unless the package PACKAGE holds every path named after it.
holds() {
  package=$1
  shift
  contents=$(dpkg-deb -c "$(deb "$package")" | awk '{ print $6 }' | sed 's|^\./|/|')
  for path in "$@"; do
    echo "$contents" | grep -qx "$path" || { echo "$package lacks $path" >&2; return 1; }
  done
}

# Fails unless the package PACKAGE depends on each package named after it.
depends_on() {
  package=$1
  shift
  depends=$(dpkg-deb -f "$(deb "$package")" Depends)
  for dependency in "$@"; do
    echo "$depends" | tr ',' '\n' | grep -q "^ *$dependency\( \|$\)" ||
      { echo "$package does not depend on $dependency: $depends" >&2; return 1; }
  done
}

echo "-- lintian"
lintian --fail-on error --display-info "$build"/*.deb

echo "-- contents and dependencies"
lib=/usr/lib/$multiarch
holds libvq4210-4220-1 "$lib/libvq4210-4220.so.1.1.0" "$lib/libvq4210-4220.so.1"
holds libvq42xx1 "$lib/libvq42xx.so.1.1.0" "$lib/libvq42xx.so.1"
holds libvq4210-4220-common /usr/lib/udev/rules.d/60-vq4210-4220.rules
holds libvq4210-4220-dev /usr/include/vq4210-4220.h /usr/include/vq4210-4220-codes.h /usr/include/vq42xx.h \
  "$lib/libvq4210-4220.so" "$lib/libvq42xx.so" "$lib/pkgconfig/vq4210-4220.pc" "$lib/pkgconfig/vq42xx.pc" \
  "$lib/cmake/vq4210-4220/vq4210-4220-config.cmake" "$lib/cmake/vq4210-4220/vq4210-4220-config-version.cmake" \
  /usr/share/doc/vq4210-4220/html/index.html /usr/share/doc/vq4210-4220/html/vq42xx_8h.html \
  /usr/share/doc/vq4210-4220/install.md
holds vq42xx /usr/bin/vq42xx /usr/share/man/man1/vq42xx.1.gz /usr/share/bash-completion/completions/vq42xx \
  /usr/share/doc/vq42xx/README.md /usr/share/doc/vq42xx/docs/cli.md /usr/share/doc/vq42xx/docs/panel.md \
  /usr/share/doc/vq42xx/docs/demo.md
dpkg-deb --fsys-tarfile "$(deb vq42xx)" | tar -xO ./usr/share/man/man1/vq42xx.1.gz | zcat |
  grep -q '/usr/share/doc/vq42xx/docs/cli\.md' || { echo "the manual page of vq42xx names not its document" >&2; exit 1; }
holds python3-vq42xx /usr/lib/python3/dist-packages/vq42xx/__init__.py /usr/lib/python3/dist-packages/vq42xx/py.typed \
  /usr/share/doc/python3-vq42xx/README.md
holds vq42xx-tango /usr/lib/tango/vq42xx-tango /usr/bin/vq42xx-tango /usr/share/man/man1/vq42xx-tango.1.gz \
  /usr/share/doc/vq42xx-tango/tango.md
for package in $packages; do
  holds "$package" "/usr/share/doc/$package/copyright" "/usr/share/doc/$package/changelog.Debian.gz"
done
depends_on libvq4210-4220-1 libusb-1.0-0 libvq4210-4220-common
depends_on libvq42xx1 libusb-1.0-0 libvq4210-4220-common
depends_on libvq4210-4220-dev libvq4210-4220-1 libvq42xx1
depends_on vq42xx libvq42xx1 libcpp-httplib0.11
depends_on python3-vq42xx libvq42xx1 python3
depends_on vq42xx-tango libvq42xx1 libtango9

echo "-- apt install"
installed=$(dpkg-query -W -f '${Package} ${Status}\n' $packages 2>/dev/null | awk '$4 == "installed" { print $1 }')
if [ -n "$installed" ]; then
  # shellcheck disable=SC2086  # package names are words
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get purge -y -q $installed >/dev/null
fi
debs=$(for package in $packages; do deb "$package"; done)
# shellcheck disable=SC2086  # the paths hold no blanks
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $debs
ldconfig -p | grep -q "libvq42xx.so.1 " || { echo "the loader's cache lacks libvq42xx.so.1" >&2; exit 1; }

"$here/clients.sh" "$work/clients"

echo "-- vq42xx demo from $(command -v vq42xx)"
[ "$(command -v vq42xx)" = /usr/bin/vq42xx ]
mkdir -p "$work/demo"
(cd "$work/demo" && vq42xx demo)

echo "-- vq42xx panel from $(command -v vq42xx): the page and the read-back"
"$here/check_panel.sh" vq42xx "$work/panel"

echo "-- the Python package on the installed library, with its compiled helpers"
seen=$(cd "$work" && PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -c 'import vq42xx
from vq42xx import _library
with vq42xx.open(backend="@sim:VQ4210") as generator:
    print(generator.identity.model, "helpers" if _library.accelerator() else "no helpers")')
[ "$seen" = "VQ4210 helpers" ] || { echo "the installed Python package saw: $seen" >&2; exit 1; }

echo "-- vq42xx-tango from $(command -v vq42xx-tango): a device without a database, used from PyTango"
[ "$(command -v vq42xx-tango)" = /usr/bin/vq42xx-tango ]
"$here/check_tango.sh" vq42xx-tango "$work/tango"

echo "-- apt purge"
# shellcheck disable=SC2086
$sudo env DEBIAN_FRONTEND=noninteractive apt-get purge -y -q $packages >/dev/null
for path in /usr/include/vq42xx.h "$lib/libvq42xx.so.1" /usr/lib/udev/rules.d/60-vq4210-4220.rules /usr/bin/vq42xx \
  /usr/lib/python3/dist-packages/vq42xx /usr/lib/tango/vq42xx-tango /usr/bin/vq42xx-tango; do
  [ ! -e "$path" ] || { echo "$path is left after the purge" >&2; exit 1; }
done
