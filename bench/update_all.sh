#!/usr/bin/env bash
# Times `brindle-cli update-all` over loopback feeds: COUNT feeds of 50 items, first load, then
# again with five new items on top of every feed, then twice unchanged (answered 304, then in
# full). Prints wall time, CPU time and peak memory, and then what fetching alone and storing
# alone cost on the same feeds.
#   bench/update_all.sh BUILD_DIR [COUNT]
set -euo pipefail
build=${1:?build folder}
count=${2:-200}
work=$(mktemp -d)
trap 'kill $server 2>/dev/null || true; rm -rf "$work"' EXIT

make_corpus() { # $1 = number of new items on top
    python3 "$(dirname "$0")/make_feeds.py" "$work/feeds" "$count" "$1"
}

make_corpus 0
port=$((20000 + RANDOM % 20000))
(cd "$work/feeds" && exec python3 -m http.server "$port" --bind 127.0.0.1 >/dev/null 2>&1) &
server=$!
for _ in $(seq 50); do
    python3 -c "import socket; socket.create_connection(('127.0.0.1', $port), 1)" 2>/dev/null && break
    sleep 0.1
done
"$build/bench/brindle_seed_store" "$work/home" "$count" "http://127.0.0.1:$port"
# The version file is looked for on the same server (and not found there).
export BRINDLE_WEB_SPACE="http://127.0.0.1:$port/"

run() {
    /usr/bin/time -f "$1: %e s wall, %U s user + %S s system CPU, %M KiB peak" \
        "$build/src/brindle-cli" --home "$work/home" update-all >"$work/$1.log"
    echo "   $(grep -c ' complete (' "$work/$1.log") feeds completed, $(grep -c 'download failed' "$work/$1.log") failed"
}
run first-load
cp "$work/home/machine.db" "$work/first-load.db"
make_corpus 5
run five-new-items
# Nothing changed: every feed is asked for with the validators of its last answer, and the server
# answers "304 Not Modified".
run unchanged
# Nothing changed either, but the files look newer to the server: every feed comes whole again.
touch -d "@$(($(date +%s) + 5))" "$work/feeds"/*.xml
run unchanged-whole

# The floors: the download service fetching every feed in full and then asked conditionally,
# with nothing parsed or stored (and Qt's network access doing the same, for comparison);
# SQLite writing the first load's keys and values into a new file, one transaction a feed, with
# nothing fetched, parsed or compared.
echo "fetching alone: $("$build/bench/brindle_download_floor" "http://127.0.0.1:$port" "$count")"
echo "fetching alone on Qt: $("$build/bench/brindle_fetch_floor" "http://127.0.0.1:$port" "$count")"
echo "storing alone: $("$build/bench/brindle_store_floor" "$work/first-load.db" "$work/floor.db" "$count")"
