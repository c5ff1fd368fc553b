#!/bin/sh
# Runs fuzz targets for a bounded time each, as many side by side as there
# are cores (each target is one process on one core), every one on a scratch
# copy of its committed corpus so that a run never changes what is checked in.
# A target's output is shown whole once it is done; the run fails if any
# target found a crash, a leak or a time-out (kept in <build>/artifacts).
#
# Usage: tests/fuzz/run_targets.sh <fuzz build dir> <seconds> <jobs> <target>...
set -eu

build=$(cd "$1" && pwd)
seconds=$2
jobs=$3
shift 3
corpus=$(cd "$(dirname "$0")/corpus" && pwd)
mkdir -p "$build/artifacts" "$build/logs"

run_one() {
    rm -rf "$build/corpus/$1"
    mkdir -p "$build/corpus/$1"
    cp "$corpus/$1"/* "$build/corpus/$1/"
    cd "$build"
    "./tests/fuzz/$1" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 -close_fd_mask=3 \
        -print_final_stats=1 -artifact_prefix="artifacts/$1-" "corpus/$1" >"logs/$1.log" 2>&1
}

# In batches of as many targets as jobs: every target runs equally long.
status=0
batch=""
run_batch() {
    pids=""
    for target in $batch; do
        run_one "$target" &
        pids="$pids $!"
    done
    for target in $batch; do
        pid=${pids# }
        pid=${pid%% *}
        pids=${pids# }
        pids=${pids#"$pid"}
        if wait "$pid"; then result=passed; else result=FAILED; status=1; fi
        echo "--- $target: $result ---"
        cat "$build/logs/$target.log"
    done
    batch=""
}

count=0
for target in "$@"; do
    batch="$batch $target"
    count=$((count + 1))
    if [ "$count" -eq "$jobs" ]; then
        run_batch
        count=0
    fi
done
if [ -n "$batch" ]; then run_batch; fi
exit $status
