# Cross build for 64-bit little-endian POWER Linux on a Debian machine: the
# cross compiler of g++-powerpc64le-linux-gnu with its own C library, run by
# qemu-ppc64le (of qemu-user).
#
#   cmake -S . -B build/ppc64el -DCMAKE_TOOLCHAIN_FILE=cmake/powerpc64le-linux-gnu.cmake -DKELVARO_CHECK_TOOLS=ON
#
# KELVARO_CHECK_TOOLS builds the program and the comparison tools alone,
# which need no library beyond the compiler's own; the whole test suite
# would need Debian's ppc64el builds of the test libraries as well
# (libgtest-dev:ppc64el and the rest), which the test command does not use.
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(kelvaro_triplet powerpc64le-linux-gnu)
set(kelvaro_qemu qemu-ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/debian_cross.cmake)
