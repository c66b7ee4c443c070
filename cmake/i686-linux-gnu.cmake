# Build for 32-bit x86 Linux (Debian's i386) on a Debian amd64 machine with
# the i386 architecture added: the cross compiler of g++-i686-linux-gnu and
# the i386 builds of the libraries from the multiarch folders.
#
#   cmake -S . -B build/i686 -DCMAKE_TOOLCHAIN_FILE=cmake/i686-linux-gnu.cmake
#
# An x86-64 Linux kernel runs i386 programs itself, so the build's programs
# and tests run as they are, with no emulator, under the i386 C library of
# libc6:i386 (which the program's loader path, /lib/ld-linux.so.2, names).
#
# The cross compiler rather than g++ -m32: Debian's g++-multilib cannot be
# installed beside the other cross compilers (g++-aarch64-linux-gnu and the
# rest), and this one can.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
# Debian's multiarch folders for i386 say i386, the compiler says i686.
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)

set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)

# Libraries and headers from the i386 multiarch folders and the cross
# toolchain's own; programs (the build's tools) from the machine itself.
set(CMAKE_FIND_ROOT_PATH /usr/i686-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# pkg-config reads only the i386 .pc files, never the machine's own.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
