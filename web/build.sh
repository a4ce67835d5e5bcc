#!/usr/bin/env bash
# Builds the page into a folder (default: build/web): the converter compiled to WebAssembly
# from the same sources as the command line, beside the page's static files.
# Needs clang with the wasm32-wasi target and Debian's wasi-libc, libc++-14-dev-wasm32,
# libc++abi-14-dev-wasm32, libclang-rt-14-dev-wasm32 and lld-14 (WASM_CXX names another clang).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "${1:-$root/build/web}" && cd "${1:-$root/build/web}" && pwd)
cxx=${WASM_CXX:-clang++}
version=${MMLIFY_VERSION:-$(sed -n 's/^project(mmlify VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")}

objects="$out/obj"
mkdir -p "$objects"
# The browsers the page is for all run WebAssembly's bulk memory (a copy is one instruction,
# not a loop), its non-trapping conversions and sign extension; the link optimizes the whole
# converter at once (-flto), as the reader's and the arranger's calls cross files on every
# event.
target=(--target=wasm32-wasi -flto -mbulk-memory -mnontrapping-fptoint -msign-ext -fno-exceptions)
flags=("${target[@]}" -O3 -std=c++20 -DNDEBUG -Wall -Wextra -I"$root" -DMMLIFY_VERSION="\"$version\"")
# Warnings stop our own builds (MMLIFY_WERROR=ON), not a user's.
[ "${MMLIFY_WERROR:-OFF}" = ON ] && flags+=(-Werror)
# The converter's own list, then the page's entry.
mapfile -t core < <(grep -v '^#' "$root/sources.txt" | grep .)
sources=("${core[@]/#/$root/}" "$root"/web/entry/*.cpp)
printf '%s\n' "${sources[@]}" | xargs -P "$(nproc)" -I{} sh -c \
    'src="$1"; shift; obj="$0/$(echo "$src" | sed "s|.*/\([^/]*\)/\([^/]*\)\.cpp$|\1_\2|").o"; exec "$@" -c "$src" -o "$obj"' \
    "$objects" {} "$cxx" "${flags[@]}"
# A reactor: the page calls its exports, there is no main. The arranger's state lives on the
# heap; the stack is still made roomy, since an overflow would silently corrupt the heap.
# The memory comes from the page, which sets its largest size (4 MB at first, up to 4 GB).
# The link is given no optimization level, which clang would use to run Binaryen's wasm-opt,
# where installed, without the features above (that fails); the link-time optimization's own
# level is named instead (O3 there made the converter no faster).
"$cxx" "${target[@]}" -mexec-model=reactor -Wl,--lto-O2 -Wl,--strip-all \
    -Wl,-z,stack-size=1048576 -Wl,--import-memory -Wl,--initial-memory=4194304 \
    -Wl,--max-memory=4294967296 "$objects"/*.o -o "$out/mmlify.wasm"

cp "$root/web/index.html" "$root/web/style.css" "$out/"
mkdir -p "$out/js" "$out/examples"
cp "$root"/web/js/*.js "$out/js/"
# The converter's numbers and names that the page uses too, from its own headers.
"${HOST_CXX:-c++}" -std=c++20 -I"$root" "$root/web/constants/MakeConstants.cpp" -o "$objects/make-constants"
"$objects/make-constants" > "$out/js/constants.js"
cp "$root"/examples/*.mid "$out/examples/"  # the page's "try an example"
# The same page in one file, to open from disk.
rm -rf "$objects"
python3 "$root/web/onefile.py" "$out"
