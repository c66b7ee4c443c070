# Cross build for 64-bit IBM Z Linux (big-endian) on a Debian machine: the
# cross compiler of g++-s390x-linux-gnu with its own C library, run by
# qemu-s390x (of qemu-user).
#
#   cmake -S . -B build/s390x -DCMAKE_TOOLCHAIN_FILE=cmake/s390x-linux-gnu.cmake -DKELVARO_CHECK_TOOLS=ON
#
# KELVARO_CHECK_TOOLS builds the program and the comparison tools alone,
# which need no library beyond the compiler's own; the whole test suite
# would need Debian's s390x builds of the test libraries as well
# (libgtest-dev:s390x and the rest), which the test command does not use.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(kelvaro_triplet s390x-linux-gnu)
set(kelvaro_qemu qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian_cross.cmake)
