#!/usr/bin/env bash
# Times the program's start on a data home of COUNT subscriptions with ITEMS cached items each
# (default 500 x 200), three runs, on the offscreen platform. With "merged" the store is made by
# merging generated feeds as downloads do (every item value stored, as a real store holds them);
# otherwise only titles, links and states are written straight into the store.
#   bench/startup.sh BUILD_DIR [COUNT] [ITEMS] [merged]
set -euo pipefail
build=${1:?build folder}
count=${2:-500}
items=${3:-200}
mode=${4:-seeded}
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
if [ "$mode" = merged ]; then
    "$build/bench/brindle_merged_store" "$home" "$count" "$items"
else
    "$build/bench/brindle_seed_store" "$home" "$count" http://127.0.0.1:9/feeds "$items"
fi
# The first start also rewrites the states of items that are no longer new.
for run in 1 2 3; do
    QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 \
        "$build/bench/brindle_startup_probe" "$home"
done
