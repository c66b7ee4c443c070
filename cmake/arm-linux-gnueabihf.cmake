# Cross build for 32-bit ARM Linux (ARMv7, hard float) on a Debian machine:
# the cross compiler of g++-arm-linux-gnueabihf with its own C library, run
# by qemu-arm (of qemu-user).
#
#   cmake -S . -B build/armhf -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabihf.cmake -DKELVARO_CHECK_TOOLS=ON
#
# KELVARO_CHECK_TOOLS builds the program and the comparison tools alone,
# which need no library beyond the compiler's own; the whole test suite
# would need Debian's armhf builds of the test libraries as well
# (libgtest-dev:armhf and the rest), which the test command does not use.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(kelvaro_triplet arm-linux-gnueabihf)
set(kelvaro_qemu qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian_cross.cmake)
