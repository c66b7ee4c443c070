# Cross build for 64-bit ARM Linux on a Debian machine with the arm64
# architecture added: the cross compiler of g++-aarch64-linux-gnu, the arm64
# builds of the libraries from the multiarch folders, and qemu-aarch64 (of
# qemu-user) to run what the build makes.
#
#   cmake -S . -B build/aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
#
# qemu gets no -L: the arm64 C library of the multiarch packages sits where
# the programs' loader path (/lib/ld-linux-aarch64.so.1) points on this
# machine, and -L /usr/aarch64-linux-gnu would pair the cross package's older
# loader with that newer library, under which every fork() loops for ever.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# The emulator runs the tests; the program and its package build without it.
find_program(KELVARO_QEMU_AARCH64 qemu-aarch64)
if(KELVARO_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KELVARO_QEMU_AARCH64})
endif()

# Libraries and headers from the arm64 multiarch folders and the cross
# toolchain's own; programs (the build's tools) from the machine itself.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# pkg-config reads only the arm64 .pc files, never the machine's own.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
