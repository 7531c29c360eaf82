#!/usr/bin/env bash
# A real host: jalv's console front end loads the bundle on JACK's dummy driver, takes a control
# change, lists and applies the factory presets, runs for a second and exits cleanly. The test starts a JACK server of its own under a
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

# jalv reads commands on its standard input and ends when it closes: a pipe the test holds.
mkfifo "$work/commands"
timeout 30 jalv -x -n tandemtest "$uri" <"$work/commands" >"$work/jalv.log" 2>&1 &
jalv_pid=$!
exec 3>"$work/commands"
# Its ports appear once the plug-in is instantiated and the client is active.
for _ in $(seq 100); do
    timeout 5 jack_lsp >"$work/ports.log" 2>&1 || true
    grep -q "tandemtest:out_r" "$work/ports.log" && break
    kill -0 "$jalv_pid" 2>/dev/null || break
    sleep 0.1
done
echo "set freq 500" >&3
sleep 1 # a second of audio with the new setting
echo "controls" >&3
# The factory presets: listed, and one applied through the host's preset menu.
echo "presets" >&3
echo "preset ${uri}#preset-lowshelf-cut" >&3
sleep 0.5
echo "controls" >&3
exec 3>&-
status=0
wait "$jalv_pid" || status=$?

cat "$work/jalv.log"
passed=0
failed=0
result() {
    if [[ $1 == 0 ]]; then echo "ok: $2"; passed=$((passed + 1)); else echo "FAIL: $2"; failed=$((failed + 1)); fi
}
contains() { grep -q -- "$1" "$2" && echo 0 || echo 1; }
result "$status" "jalv exits cleanly (status $status)"
result "$(contains "tandemtest:in_l" "$work/ports.log")" "the plug-in runs as a JACK client with its input ports"
result "$(contains "tandemtest:out_r" "$work/ports.log")" "and its output ports"
result "$(contains "Sample rate:  48000 Hz" "$work/jalv.log")" "jalv runs the plug-in at the server's rate"
result "$(contains "^freq = 500.000000" "$work/jalv.log")" "the control change reached the plug-in's port"
result "$(contains "Resonant band pass at 1 kHz" "$work/jalv.log")" "jalv lists the factory presets"
result "$(contains "^gain = -18.000000" "$work/jalv.log")" "a preset sets the ports: the low shelf's cut"
result "$(contains "type = 5.000000" "$work/jalv.log")" "and its response"
result "$(grep -q "Tandem Plain Filter:" "$work/jalv.log" && echo 1 || echo 0)" "the plug-in logged no error"
echo "$passed passed, $failed failed"
((failed == 0))
