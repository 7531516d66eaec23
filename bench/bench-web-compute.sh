#!/usr/bin/env bash
# The benchmark suite's compute-bound programs (no output inside their loops)
# on the playground in headless Chromium, with each build of the core, against
# the console program, paired in one run: the page's time beside pellith's
# just before it (web/bench/suite-in-browser.mjs), at the size table's page
# sizes, where the work outweighs the fixed costs. The page's goals: the JSPI
# build within 3 times pellith's time, the Asyncify build within 5 times.
# Usage: bench/bench-web-compute.sh BUILD_DIR   (the site: PELLITH_WEB_SITE,
# else build/web, which make web builds; BENCH_ROUNDS sets the rounds)
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
site=${PELLITH_WEB_SITE:-$here/../build/web}
if [ ! -f "$site/core-worker.js" ]; then
    echo "no playground site in $site: make web" >&2
    exit 1
fi
BENCH_SIZES=page node "$here/../web/bench/suite-in-browser.mjs" "$site" "$build/pellith" "$here/suite" \
    loop arith sieve sort bits states
