#!/usr/bin/env bash
# Wall time of `brindle-cli update-all` (first load) of COUNT feeds from a loopback server that
# answers every request after DELAY_MS, one download at a time and JOBS at once. The feeds are
# spread over eight loopback hosts (127.0.0.1 .. 127.0.0.8), as real feeds come from many
# sites: at most two downloads run from one host.
#   bench/downloads_at_once.sh BUILD_DIR [COUNT] [DELAY_MS] [JOBS]
set -euo pipefail
build=${1:?build folder}
count=${2:-200}
delay=${3:-200}
jobs=${4:-8}
work=$(mktemp -d)
trap 'kill $server 2>/dev/null || true; rm -rf "$work"' EXIT

python3 "$(dirname "$0")/make_feeds.py" "$work/feeds" "$count"
port=$((20000 + RANDOM % 20000))
python3 "$(dirname "$0")/slow_server.py" "$work/feeds" "$port" "$delay" 8 &
server=$!
for _ in $(seq 50); do
    python3 -c "import socket; socket.create_connection(('127.0.0.8', $port), 1)" 2>/dev/null && break
    sleep 0.1
done
bases=$(for n in $(seq 1 8); do printf 'http://127.0.0.%d:%d,' "$n" "$port"; done)
# No version check nor packages from elsewhere: a closed loopback port.
export BRINDLE_WEB_SPACE="http://127.0.0.1:9/"

run() { # $1 = jobs
    "$build/bench/brindle_seed_store" "$work/home$1" "$count" "${bases%,}"
    local started ended
    started=$(date +%s.%N)
    "$build/src/brindle-cli" --home "$work/home$1" update-all --jobs "$1" >"$work/jobs$1.log"
    ended=$(date +%s.%N)
    wall[$1]=$(echo "$ended - $started" | bc)
    echo "jobs=$1: ${wall[$1]} s wall, $(grep -c ' complete (' "$work/jobs$1.log") feeds completed," \
        "$(grep -c 'download failed' "$work/jobs$1.log") failed"
}
declare -A wall
run 1
run "$jobs"
echo "ratio jobs=$jobs / jobs=1: $(echo "scale=3; ${wall[$jobs]} / ${wall[1]}" | bc)"
