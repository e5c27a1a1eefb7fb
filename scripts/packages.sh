# Package helpers, sourced by the set-up scripts.

# True when every Debian package named as an argument is installed.
packages_installed() {
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || return 1
  done
}

# Installs the Debian packages named as arguments that are not installed yet
# (with sudo when not root).
ensure_packages() {
  local missing=()
  for package in "$@"; do
    packages_installed "$package" || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
  # Packages with a service (tango-db, MariaDB) must not start it: the tests
  # start their own servers. Where the machine has no policy of its own, one
  # that refuses every start is in place for the install only.
  local policy=/usr/sbin/policy-rc.d placed=
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' | "${sudo[@]}" tee "$policy" >/dev/null
    "${sudo[@]}" chmod 755 "$policy"
    placed=yes
  fi
  local status=0
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" ||
    status=$?
  [ -n "$placed" ] && "${sudo[@]}" rm -f "$policy"
  return "$status"
}

# What every build needs; nlohmann-json for the driver's recordings and the
# panel, cpp-httplib for vq42xx panel;
# groff for reading the manual page in its test.
BUILD_PACKAGES=(cmake ninja-build g++ make libc-bin locales binutils pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev
  clang libclang-rt-14-dev
  libedit-dev help2man groff-base bash-completion
  libcpp-httplib-dev nlohmann-json3-dev)

# The browser tests of vq42xx panel: headless Chromium driven by Selenium
# under /usr/bin/python3.
PANEL_TEST_PACKAGES=(chromium chromium-driver python3-selenium)

# The Windows cross-build and its tests under wine; wine32 comes from the i386
# architecture (ensure_architecture i386 first).
WINDOWS_PACKAGES=(g++-mingw-w64-i686 g++-mingw-w64-x86-64 mingw-w64-tools python3-pefile
  wine wine32:i386 wine64)

# Lets apt install packages of the foreign architecture $1.
ensure_architecture() {
  dpkg --print-foreign-architectures | grep -qx "$1" && return 0
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" dpkg --add-architecture "$1"
}

# The built-in USB backend, its tests on devices emulated with umockdev, and
# the peer of its benchmark.
USB_PACKAGES=(libusb-1.0-0-dev umockdev libumockdev-dev gir1.2-umockdev-1.0
  python3-pyvisa python3-pyvisa-py python3-usb)

# The Tango device server vq42xx-tango (cppTango) and its tests: MariaDB and
# DataBaseds started by the tests themselves (the servers alone, no service;
# dbconfig-no-thanks keeps tango-db from configuring a database of its own),
# tango_admin, and PyTango clients under /usr/bin/python3 with pytest.
TANGO_PACKAGES=(libtango-dev tango-db dbconfig-no-thanks libtango-tools mariadb-server-core mariadb-client-core
  python3-tango python3-pytest)

# The packages and their checks: the Debian packages built with CPack
# (dpkg-shlibdeps, file) and checked with lintian, the API reference, the
# Windows ZIP.
PACKAGING_PACKAGES=(dpkg-dev file lintian doxygen zip unzip)

# The Python package: its compiled helpers (python3-dev), its wheel built
# offline, its tests with pytest (NumPy for the array paths, venv and pip for
# the installs, mypy for its type hints), under /usr/bin/python3.
PYTHON_PACKAGES=(python3-pytest python3-numpy python3-build python3-setuptools python3-wheel
  python3-venv python3-pip python3-mypy python3-dev)

# The Python benchmark's peer (bench/python), and its test.
PYTHON_BENCH_PACKAGES=(python3-pyvisa)

# The program's start against a hello world (bench/startup).
BENCH_PACKAGES=(hyperfine)

# What the demonstration needs: the command-line program alone, without the
# panel (the driver reads recordings with nlohmann-json).
DEMO_PACKAGES=(cmake ninja-build g++ libcli11-dev nlohmann-json3-dev)
