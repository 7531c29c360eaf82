#!/usr/bin/env bash
# A real host: jalv's console front end loads the bundle on JACK's dummy driver, takes a control
# change, runs for a second and exits cleanly. The test starts a JACK server of its own under a
# private name and stops it again; every wait is bounded.
#   jalv_test.sh PLUGIN_URI   (LV2_PATH names the bundle's folder)
set -euo pipefail
uri=$1
work=$(mktemp -d)
export JACK_DEFAULT_SERVER="tandem-test-$$"
export JACK_NO_START_SERVER=1
jackd_pid=""
cleanup() {
    if [[ -n "$jackd_pid" ]]; then
        kill "$jackd_pid" 2>/dev/null || true
        for _ in $(seq 50); do kill -0 "$jackd_pid" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$jackd_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# No real-time scheduling: the sandbox may not grant it, and the dummy driver needs none.
jackd --no-realtime -d dummy -r 48000 -p 512 >"$work/jackd.log" 2>&1 &
jackd_pid=$!
if ! timeout 10 jack_wait --wait --timeout 10 >/dev/null 2>&1; then
    echo "jalv_test: the JACK server did not start:" >&2
    cat "$work/jackd.log" >&2
    exit 1
fi

# jalv reads commands on its standard input and ends when it closes.
{
    sleep 0.5
    echo "set freq 500"
    sleep 1
    echo "controls"
    sleep 0.3
} | timeout 20 jalv -x -n tandemtest "$uri" >"$work/jalv.log" 2>&1 &
jalv_pid=$!
sleep 1
timeout 5 jack_lsp >"$work/ports.log" 2>&1 || true
status=0
wait "$jalv_pid" || status=$?

cat "$work/jalv.log"
failures=0
expect() {
    if grep -q -- "$2" "$3"; then echo "ok: $1"; else echo "FAIL: $1"; failures=$((failures + 1)); fi
}
[[ $status -eq 0 ]] && echo "ok: jalv exits cleanly" || { echo "FAIL: jalv ended with status $status"; failures=$((failures + 1)); }
expect "the plug-in runs as a JACK client with its stereo ports" "tandemtest:in_l" "$work/ports.log"
expect "the plug-in's output ports are there" "tandemtest:out_r" "$work/ports.log"
expect "the control change reached the plug-in's port" "^freq = 500.000000" "$work/jalv.log"
expect "no error from the plug-in" "Sample rate:  48000 Hz" "$work/jalv.log"
if grep -q "Tandem Plain Filter:" "$work/jalv.log"; then
    echo "FAIL: the plug-in reported an error"; failures=$((failures + 1))
fi
echo "$((5 - failures)) passed, $failures failed"
((failures == 0))
