# The Debian package of the program: cpack -G DEB in a build folder makes
# kelvaro_<version>_<architecture>.deb with the program in /usr/bin, its
# compressed manual page, the copyright file and the changelog, and a
# dependency line computed by dpkg-shlibdeps from the shared libraries the
# program uses. A cross build makes the package of its target architecture.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelvaro)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)

# The architecture the program is built for, in Debian's names; cpack would
# otherwise ask dpkg, which names the machine doing the build.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i[3-6]86|x86)$")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE i386)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^arm")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE armhf)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^mips64")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE mips64el)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(ppc64le|powerpc64le)$")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ppc64el)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(s390x|riscv64)$")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${CMAKE_SYSTEM_PROCESSOR})
endif()

# The project has no licence yet: the copyright file says so, and the
# maintainer address is a placeholder until the project has one of its own.
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Kelvaro developers <kelvaro@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "interactive stock comparison calculator")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Kelvaro asks for a stock's name or symbol, its present value and its
highest and lowest value of the last five years, then shows how far, in
percent, the present value lies below the five-year high and the low below
the present value, with four lines of advice.
.
It is an MS-DOS program of the 80x25 text screen made again for Unix
terminals and pipes, with the same screens, digits and arithmetic: the
figures in the x87's double-extended format, or in the program's own
software arithmetic of that format on any processor.")

# Dependencies from the shared libraries the program is linked with.
# dpkg-shlibdeps reads the program's architecture from the file itself; for
# a cross build it finds the packages that own the target's libraries when
# their multiarch builds are installed (libstdc++6:arm64 and the like), and
# would name the cross toolchain's otherwise.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# The Debian files that the install rules do not make: the manual page
# compressed, the copyright file and the changelog.
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
set(CPACK_KELVARO_CHANGELOG ${CMAKE_BINARY_DIR}/packaging/changelog)
set(CPACK_KELVARO_COPYRIGHT ${CMAKE_CURRENT_LIST_DIR}/copyright)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian_files.cmake)

include(CPack)
