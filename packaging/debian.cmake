# The Debian packages, one per install component:
#   runtime          libvq4210-4220-1       libvq4210-4220.so.1, the 19 functions
#   session_runtime  libvq42xx1             libvq42xx.so.1, the session API
#   common           libvq4210-4220-common  the udev rule both libraries and the tools need
#   dev              libvq4210-4220-dev     headers, link symlinks, CMake and pkg-config files, API reference
#   tools            vq42xx                 the command-line program (tools/cli, with the panel)
#   python           python3-vq42xx         the Python package (filled by its own install rules)
#   tango            vq42xx-tango           the Tango device server (tools/tango), where it is built
# A component becomes a package once it has files: cpack -G DEB in a build
# configured with -DCMAKE_INSTALL_PREFIX=/usr -DVQ4210_DEBIAN_PACKAGES=ON.

# The Debian version and the maintainer come from the top entry of the Debian
# changelog, whose upstream version must be the project's.
set(changelog ${CMAKE_CURRENT_SOURCE_DIR}/debian/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelog} ${PROJECT_SOURCE_DIR}/LICENSE)
file(STRINGS ${changelog} changelog_lines)
list(GET changelog_lines 0 changelog_top)
if(NOT changelog_top MATCHES "^vq4210-4220 \\(([^-]+)-([0-9]+)\\) ")
  message(FATAL_ERROR "${changelog}: the first line names no version upstream-revision")
endif()
if(NOT CMAKE_MATCH_1 VERSION_EQUAL PROJECT_VERSION)
  message(FATAL_ERROR "${changelog}: its top entry is for ${CMAKE_MATCH_1}, the project is ${PROJECT_VERSION}: add an entry")
endif()
set(CPACK_DEBIAN_PACKAGE_RELEASE ${CMAKE_MATCH_2})
set(deb_version ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
list(FILTER changelog_lines INCLUDE REGEX "^ -- ")
list(GET changelog_lines 0 trailer)
string(REGEX REPLACE "^ -- (.+>)  .*$" "\\1" maintainer "${trailer}")

set(CPACK_PACKAGE_NAME vq4210-4220)
set(CPACK_PACKAGE_VENDOR "The vq4210-4220 developers")
set(CPACK_PACKAGE_CONTACT "${maintainer}")
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE vq4210-4220)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)

# Names one component's package: its name, section, architecture ("" for the
# build's), what it depends on beyond what dpkg-shlibdeps finds, and its
# description (summary, then the long description).
function(vq4210_debian_package component name section architecture depends description)
  string(TOUPPER ${component} key)
  set(CPACK_DEBIAN_${key}_PACKAGE_NAME ${name} PARENT_SCOPE)
  set(CPACK_DEBIAN_${key}_PACKAGE_SECTION ${section} PARENT_SCOPE)
  if(architecture)
    set(CPACK_DEBIAN_${key}_PACKAGE_ARCHITECTURE ${architecture} PARENT_SCOPE)
  endif()
  set(CPACK_DEBIAN_${key}_PACKAGE_DEPENDS "${depends}" PARENT_SCOPE)
  set(CPACK_DEBIAN_${key}_DESCRIPTION "${description}" PARENT_SCOPE)
endfunction()

# The components with files: every install rule is in place by now but the
# packages' own documents below. Without the USB backend there is no udev rule
# to depend on.
get_cmake_property(components COMPONENTS)
if(common IN_LIST components)
  set(common_package "libvq4210-4220-common (= ${deb_version})")
else()
  set(common_package "")
endif()
set(about "The VQ4210 (25 MHz) and VQ4220 (50 MHz) are two-channel function and
arbitrary waveform generators, driven over USB (USBTMC), through a VISA
library, or simulated.")
vq4210_debian_package(runtime libvq4210-4220-1 libs "" "${common_package}"
  "driver for the VQ4210 and VQ4220 function generators
${about}
This package holds the shared library with the 19 functions that open and
identify the instrument, set and read back each channel, configure
modulation, sweep and burst, and move arbitrary waveforms.")
vq4210_debian_package(session_runtime libvq42xx1 libs "" "${common_package}"
  "session API of the VQ4210 and VQ4220 driver
${about}
This package holds the shared library of the session API: the operations of
the driver on any number of instruments, each opened by its resource name,
from any number of threads.")
vq4210_debian_package(common libvq4210-4220-common libs all ""
  "USB access rule for the VQ4210 and VQ4220 function generators
${about}
This package holds the udev rule that lets the user at the seat and the
members of the group plugdev open the instruments on USB.")
vq4210_debian_package(dev libvq4210-4220-dev libdevel ""
  "libvq4210-4220-1 (= ${deb_version}), libvq42xx1 (= ${deb_version})"
  "development files of the VQ4210 and VQ4220 driver
${about}
This package holds the C headers of both libraries, the link symlinks, the
CMake package vq4210-4220, the pkg-config files vq4210-4220 and vq42xx, and
the API reference in HTML.")
vq4210_debian_package(tools vq42xx electronics "" "libvq42xx1 (= ${deb_version})"
  "command-line program for the VQ4210 and VQ4220 function generators
${about}
This package holds vq42xx, which sets up and reads back the instrument, runs
modulation, sweep and burst, moves arbitrary waveforms from and to CSV
files, and shows every function at work in its demo.")
# With its compiled helpers the Python package holds machine code for this
# architecture and one Python version.
if(TARGET vq42xx_accel)
  string(REGEX REPLACE "^([0-9]+)\\.([0-9]+)$" "\\1" python_major ${VQ4210_PYTHON_VERSION})
  string(REGEX REPLACE "^([0-9]+)\\.([0-9]+)$" "\\2" python_minor ${VQ4210_PYTHON_VERSION})
  math(EXPR python_next "${python_minor} + 1")
  set(python_architecture "")
  set(python_depends "python3 (>= ${VQ4210_PYTHON_VERSION}~), python3 (<< ${python_major}.${python_next})")
else()
  set(python_architecture all)
  set(python_depends python3)
endif()
vq4210_debian_package(python python3-vq42xx python "${python_architecture}" "libvq42xx1 (= ${deb_version}), ${python_depends}"
  "Python package of the VQ4210 and VQ4220 driver
${about}
This package holds the Python 3 package over the session API.")
vq4210_debian_package(tango vq42xx-tango electronics "" "libvq42xx1 (= ${deb_version})"
  "Tango device server for the VQ4210 and VQ4220 function generators
${about}
This package holds vq42xx-tango, a device server of the Tango control
system with one device of class Vq42xx per instrument: both channels'
settings as attributes with change events, and commands for modulation,
sweep, burst and arbitrary waveforms; registered in a Tango database or
started without one.")
# vq42xx and vq42xx-tango link libvq42xx.so.1, which dpkg-shlibdeps finds in
# this build; the package that installs it is the dependency named above.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR})
set(CPACK_DEBIAN_COMMON_PACKAGE_CONTROL_EXTRA
  ${CMAKE_CURRENT_SOURCE_DIR}/debian/postinst ${CMAKE_CURRENT_SOURCE_DIR}/debian/postrm)
# The libraries update the loader's cache through libc's trigger (CPack's
# maintainer scripts call ldconfig as well).
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_SOURCE_DIR}/debian/triggers)
set(CPACK_DEBIAN_SESSION_RUNTIME_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_SOURCE_DIR}/debian/triggers)

if(VQ4210_DEBIAN_PACKAGES)
  if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    message(FATAL_ERROR "The Debian packages install into /usr: configure with -DCMAKE_INSTALL_PREFIX=/usr")
  endif()
  # The copyright file in Debian's machine-readable format, from LICENSE.
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
  string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" copyright_line "${licence}")
  set(VQ4210_COPYRIGHT ${CMAKE_MATCH_1})
  string(REGEX REPLACE "^.*\n(Permission )" "\\1" licence_text "${licence}")
  string(STRIP "${licence_text}" licence_text)
  string(REPLACE "\n\n" "\n.\n" licence_text "${licence_text}")
  string(REPLACE "\n" "\n " VQ4210_LICENSE_TEXT " ${licence_text}")
  configure_file(debian/copyright.in debian/copyright @ONLY)
  execute_process(COMMAND gzip -9nc ${changelog} OUTPUT_FILE ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog.Debian.gz
    COMMAND_ERROR_IS_FATAL ANY)
  # Each package with files of its own gets its copyright and changelog.
  foreach(component IN LISTS components)
    string(TOUPPER ${component} key)
    if(NOT CPACK_DEBIAN_${key}_PACKAGE_NAME)
      message(FATAL_ERROR "Install component ${component} belongs to no Debian package")
    endif()
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/debian/copyright ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog.Debian.gz
      DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_DEBIAN_${key}_PACKAGE_NAME} COMPONENT ${component})
  endforeach()
endif()

include(CPack)
