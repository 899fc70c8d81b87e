#!/usr/bin/env bash
# Times the program's start on a data home of COUNT subscriptions with ITEMS cached items each
# (default 500 x 200), three runs, on the offscreen platform.
#   bench/startup.sh BUILD_DIR [COUNT] [ITEMS]
set -euo pipefail
build=${1:?build folder}
count=${2:-500}
items=${3:-200}
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
"$build/bench/brindle_seed_store" "$home" "$count" http://127.0.0.1:9/feeds "$items"
for run in 1 2 3; do
    QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 \
        "$build/bench/brindle_startup_probe" "$home"
done
