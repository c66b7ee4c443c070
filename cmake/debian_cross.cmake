# The part that the toolchain files of Debian's cross compilers share; each
# sets, before including it, CMAKE_SYSTEM_PROCESSOR, kelvaro_triplet (Debian's
# triplet: the compiler's prefix, the cross libraries' folder /usr/TRIPLET and
# the multiarch folders' name) and kelvaro_qemu (the qemu-user program that
# runs what the build makes).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_LIBRARY_ARCHITECTURE ${kelvaro_triplet})

set(CMAKE_C_COMPILER ${kelvaro_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${kelvaro_triplet}-g++)

# The emulator runs the tests and tools; the program and its package build
# without it. The programs' loader path (such as /lib/ld-linux-armhf.so.3)
# names a folder that exists only where the target's C library is installed
# as a multiarch package (libc6:armhf). Without one, -L /usr/TRIPLET gives
# qemu the loader and the libraries of the cross compiler's own C library,
# which belong together. With one, qemu gets no -L: the loader found through
# -L would be the cross package's and the C library the multiarch one's, a
# newer version, and under that pair every fork() loops for ever.
find_program(KELVARO_QEMU_${kelvaro_triplet} ${kelvaro_qemu})
if(KELVARO_QEMU_${kelvaro_triplet})
  if(EXISTS /lib/${kelvaro_triplet}/libc.so.6)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${KELVARO_QEMU_${kelvaro_triplet}})
  else()
    set(CMAKE_CROSSCOMPILING_EMULATOR ${KELVARO_QEMU_${kelvaro_triplet}} -L /usr/${kelvaro_triplet})
  endif()
endif()

# Libraries and headers from the target's multiarch folders and the cross
# toolchain's own; programs (the build's tools) from the machine itself.
set(CMAKE_FIND_ROOT_PATH /usr/${kelvaro_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# pkg-config reads only the target's .pc files, never the machine's own.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${kelvaro_triplet}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
