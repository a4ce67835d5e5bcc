#!/usr/bin/env bash
# Makes every release file in build/release: the Linux tar archive and Debian package, the
# source archive, mmlify.exe's zip (cross built with MinGW-w64), and SHA256SUMS over them.
# Each but the source archive holds the page in one file, mmlify.html.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$PWD/build/release
rm -rf "$out"
mkdir -p "$out"
cmake -S . -B build >/dev/null && cmake --build build -j2
(cd build && cpack -B "$out" >/dev/null && cpack --config CPackSourceConfig.cmake -B "$out" >/dev/null)
cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DMMLIFY_ONE_FILE_PAGE="$PWD/build/web/mmlify.html" >/dev/null
cmake --build build-windows --target mmlify -j2
(cd build-windows && cpack -B "$out" >/dev/null)
rm -rf "$out/_CPack_Packages"
cd "$out"
sha256sum -- *.tar.gz *.deb *.zip > SHA256SUMS
ls -l
