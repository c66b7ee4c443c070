# Cross build for 64-bit RISC-V Linux on a Debian machine: the cross
# compiler of g++-riscv64-linux-gnu with its own C library, run by
# qemu-riscv64 (of qemu-user).
#
#   cmake -S . -B build/riscv64 -DCMAKE_TOOLCHAIN_FILE=cmake/riscv64-linux-gnu.cmake -DKELVARO_CHECK_TOOLS=ON
#
# Debian 12 has no riscv64 packages, so no test library for it either:
# KELVARO_CHECK_TOOLS builds the program and the comparison tools alone.
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(kelvaro_triplet riscv64-linux-gnu)
set(kelvaro_qemu qemu-riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/debian_cross.cmake)
