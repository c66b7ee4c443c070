# Cross build for 64-bit little-endian MIPS Linux on a Debian machine: the
# cross compiler of g++-mips64el-linux-gnuabi64 with its own C library, run
# by qemu-mips64el (of qemu-user).
#
#   cmake -S . -B build/mips64el -DCMAKE_TOOLCHAIN_FILE=cmake/mips64el-linux-gnuabi64.cmake -DKELVARO_CHECK_TOOLS=ON
#
# KELVARO_CHECK_TOOLS builds the program and the comparison tools alone,
# which need no library beyond the compiler's own; the whole test suite
# would need Debian's mips64el builds of the test libraries as well
# (libgtest-dev:mips64el and the rest), which the test command does not use.
set(CMAKE_SYSTEM_PROCESSOR mips64)
set(kelvaro_triplet mips64el-linux-gnuabi64)
set(kelvaro_qemu qemu-mips64el)
include(${CMAKE_CURRENT_LIST_DIR}/debian_cross.cmake)
