#!/usr/bin/env bash
# Refreshes web/screenshot.png, the README's picture of the page with examples/band.mid
# open, from the page built in build/web (cmake --build build --target web).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ -d "$root/web/test/node_modules/puppeteer-core" ] || npm ci --prefix "$root/web/test" --no-audit --no-fund
node "$root/web/test/screenshot.mjs" "$root/build/web" "$root/examples/band.mid" "$root/web/screenshot.png"
