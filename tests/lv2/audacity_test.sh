#!/usr/bin/env bash
# A host whose worker thread keeps the request's pointer and runs it after the block: the
# audio editor Debian ships applies the filter as Notch and as High pass to stereo noise through
# its scripting pipe, and each render must match lv2apply's (which has no worker) once the
# first block is past. The editor runs on the test command's X server, in a home of its own
# with the bundle in ~/.lv2; every wait is bounded.
#   audacity_test.sh BUNDLE PLUGIN_URI
set -euo pipefail
bundle=$1
uri=$2
if [[ -z ${DISPLAY:-} ]]; then
    echo "audacity_test: no X display"
    [[ -n ${TANDEM_REQUIRE_X11:-} ]] && exit 1
    exit 77
fi
if ! command -v audacity >/dev/null; then
    echo "audacity_test: audacity is not installed (scripts/packages/lv2.txt)" >&2
    exit 1
fi

work=$(mktemp -d)
export HOME=$work/home
config=$HOME/.config/audacity
mkdir -p "$HOME/.lv2" "$config" "$work/temp"
ln -s "$bundle" "$HOME/.lv2/"
unset XDG_CONFIG_HOME
# Only our bundle: a first start registers every plug-in it finds, one by one.
export LV2_PATH=$HOME/.lv2
audacity_pid=""
stop_audacity() {
    if [[ -n $audacity_pid ]]; then
        kill "$audacity_pid" 2>/dev/null || true
        for _ in $(seq 50); do kill -0 "$audacity_pid" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$audacity_pid" 2>/dev/null || true
        wait "$audacity_pid" 2>/dev/null || true
        audacity_pid=""
    fi
}
cleanup() {
    stop_audacity
    rm -rf "$work"
    [[ -n ${to:-} ]] && rm -f "$to" "$from"
}
trap cleanup EXIT
trap 'exit 1' TERM INT

# Its scripting pipes have one name per user: one test at a time, in every checkout.
exec 9>"/tmp/audacity_script_pipe.lock.$(id -u)"
flock -w 300 9
to=/tmp/audacity_script_pipe.to.$(id -u)
from=/tmp/audacity_script_pipe.from.$(id -u)

# Settings of the installed version (a first run would keep the plug-ins it finds for a
# dialog to ask about), no splash screen, temporary projects in the test's folder; the
# scripting module off (0) or on (1), known to be the installed file (else the editor would
# ask about it).
module=/usr/lib/audacity/modules/mod-script-pipe.so
IFS=.+- read -r major minor micro _ < <(dpkg-query -W -f '${Version}\n' audacity)
write_config() {
    cat >"$config/audacity.cfg" <<EOF
PrefsVersion=1.1.1r1
[Version]
Major=$major
Minor=$minor
Micro=$micro
[GUI]
ShowSplashScreen=0
[Directories]
TempDir=$work/temp
[Module]
mod-script-pipe=$1
[ModulePath]
mod-script-pipe=$module
[ModuleDateTime]
mod-script-pipe=$(date -r "$module" +%Y-%m-%dT%H:%M:%S)
EOF
}
# Started in the test's folder: the editor also looks for bundles below its working folder.
start_audacity() {
    (cd "$work" && exec audacity >>"$work/audacity.log" 2>&1) &
    audacity_pid=$!
}

# A first start registers the plug-ins it finds (and shows them in a dialog, which is why it
# is stopped instead of used).
write_config 0
start_audacity
registered=""
for _ in $(seq 600); do
    grep -q "^Path=$uri\$" "$config/pluginregistry.cfg" 2>/dev/null && registered=1 && break
    kill -0 "$audacity_pid" 2>/dev/null || break
    sleep 0.1
done
sleep 1 # the rest of the registry
stop_audacity
if [[ -z $registered ]]; then
    echo "audacity_test: audacity did not register $uri:" >&2
    cat "$work/audacity.log" >&2
    exit 1
fi

# Two user presets of the filter, in the settings file under the effect's key. The editor
# takes the enable port for a control of its own and loads no preset that lacks one.
vendor=$(grep -A5 "^Path=$uri\$" "$config/pluginregistry.cfg" | sed -n 's/^Vendor=//p')
name=$(grep -A5 "^Path=$uri\$" "$config/pluginregistry.cfg" | sed -n 's/^Name=//p')
key=$(printf '%s' "Effect_LV2_${vendor}_${name}" | base64 -w0 | sed 's/=/\\=/g')
presets=$work/presets.cfg
{
    echo "[pluginsettings/base64\\:$key/private/UserPresets/Notch]"
    echo 'Parameters=Center="0" Enabled="1" Frequency="1000" Gain="0" Q="2" Type="4"'
    echo "[pluginsettings/base64\\:$key/private/UserPresets/HighPass]"
    echo 'Parameters=Center="0" Enabled="1" Frequency="1000" Gain="0" Q="2" Type="3"'
} >"$presets"
cat "$presets" >>"$config/pluginsettings.cfg"

# The second start, with scripting and nothing left to recover or ask.
rm -rf "$work/temp" "$to" "$from"
mkdir "$work/temp"
write_config 1
start_audacity
for _ in $(seq 600); do
    [[ -p $to && -p $from ]] && break
    kill -0 "$audacity_pid" 2>/dev/null || break
    sleep 0.1
done
if [[ ! -p $to || ! -p $from ]]; then
    echo "audacity_test: audacity opened no scripting pipe:" >&2
    cat "$work/audacity.log" >&2
    exit 1
fi
exec 7>"$to" 8<"$from"
# Commands that come before its project is ready go unanswered: it is asked to echo a text
# until it does. Replies come in order, so none of an earlier one can follow that echo.
ready=""
for n in $(seq 60); do
    printf 'Message: Text=tandem-ready-%d\n' "$n" >&7
    while IFS= read -r -t 1 line <&8; do
        [[ $line == *"tandem-ready-$n"* ]] && ready=1
        if [[ -n $ready && $line == "BatchCommand finished:"* ]]; then
            IFS= read -r -t 5 line <&8 || true # the empty line after each reply
            break 2
        fi
    done
done
if [[ -z $ready ]]; then
    echo "audacity_test: audacity answered no command:" >&2
    cat "$work/audacity.log" >&2
    exit 1
fi
command_ok() {
    printf '%s\n' "$1" >&7
    local line reply=""
    while IFS= read -r -t 60 line <&8; do
        reply+="$line"$'\n'
        if [[ $line == "BatchCommand finished:"* ]]; then
            IFS= read -r -t 5 line <&8 || true # the empty line after each reply
            [[ $reply == *"finished: OK"* ]] && return 0
            break
        fi
    done
    echo "audacity_test: '$1' failed: $reply" >&2
    echo "its windows: $(xwininfo -root -tree | grep -o '^ *0x[0-9a-f]* "[^"]*"' | tr -s ' \n' ' ')" >&2
    return 1
}

sox -n -r 44100 -c 2 -b 16 "$work/noise.wav" synth 3 whitenoise vol 0.2
for preset in Notch HighPass; do
    command_ok "RemoveTracks:"
    command_ok "Import2: Filename=$work/noise.wav"
    command_ok "SelectAll:"
    command_ok "$(printf '%s: Use_Preset="User Preset:%s"' "${name// /}" "$preset")"
    command_ok "Export2: Filename=$work/$preset.wav NumChannels=2"
done
stop_audacity

export LV2_PATH
LV2_PATH=$(dirname "$bundle"):/usr/lib/lv2
lv2apply -i "$work/noise.wav" -o "$work/Notch-ref.wav" -c type 4 -c freq 1000 -c q 2 -c gain 0 \
    -c center 0 "$uri"
lv2apply -i "$work/noise.wav" -o "$work/HighPass-ref.wav" -c type 3 -c freq 1000 -c q 2 \
    -c gain 0 -c center 0 "$uri"

# The left channel's level in a band, from 0.5 s on: the editor renders in blocks of 8192
# frames and its worker thread runs after the first, so that block still has the earlier
# settings (should the thread run later still, the wrapper applies them before the next).
level() { sox "$1" -n remix 1 trim 0.5 sinc -t 20 "$2" stats 2>&1 | awk '/RMS lev dB/ {print $4}'; }
passed=0
failed=0
result() {
    if [[ $1 == 0 ]]; then echo "ok: $2"; passed=$((passed + 1)); else echo "FAIL: $2"; failed=$((failed + 1)); fi
}
for preset in Notch HighPass; do
    report=""
    status=0
    for band in 200-400 980-1020 3000-6000; do
        got=$(level "$work/$preset.wav" "$band")
        want=$(level "$work/$preset-ref.wav" "$band")
        input=$(level "$work/noise.wav" "$band")
        report+=" $band Hz: $got dB (lv2apply $want dB, input $input dB);"
        awk -v a="$got" -v b="$want" 'BEGIN { d = a - b; exit (d < -0.5 || d > 0.5) }' || status=1
    done
    echo "$preset:$report"
    result "$status" "$preset renders as lv2apply renders it"
done
echo "$passed passed, $failed failed"
((failed == 0))
