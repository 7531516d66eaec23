#!/usr/bin/env bash
# The benchmark suite's loop and sieve (and the output shapes numout and
# textout) on the playground in headless Chromium, with each build of the
# core, beside the console program: web/bench/suite-in-browser.mjs.
# Usage: bench/bench-web.sh BUILD_DIR   (the site: PELLITH_WEB_SITE, else
# build/web, which make web builds; BENCH_ROUNDS sets the rounds)
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
site=${PELLITH_WEB_SITE:-$here/../build/web}
if [ ! -f "$site/core-worker.js" ]; then
    echo "no playground site in $site: make web" >&2
    exit 1
fi
node "$here/../web/bench/suite-in-browser.mjs" "$site" "$build/pellith" "$here/suite" \
    loop sieve numout textout
