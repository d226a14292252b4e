#!/bin/bash
# Orbelune's CPU, in per cent of one core, beside the real Tolvar with one simulated
# instrument, in three states: nothing open, the instrument open but not sampling, and
# sampling at the instrument's default 50 revolutions/s. Each figure is Orbelune's
# user + system time from /proc/PID/stat over SECONDS of wall time.
#
#   bench/viewer/viewer_cpu.sh BUILD_DIR [SECONDS] [SHOT_PREFIX]
#
# BUILD_DIR is a build folder: its run/ (the programs), tools/siminstrument/simrun and
# tools/grabscreen are used. With SHOT_PREFIX a screenshot of each state is saved as
# SHOT_PREFIX_<state>.png. The light turns slowly (as in the end-to-end tests), so that
# the sphere shows a moving trace; VIEWER_CPU_LIGHT replaces the runner's light options.
# Runs in an X server of its own (xvfb-run, 1920 x 1200).
set -euo pipefail

if [ -z "${VIEWER_CPU_IN_XVFB:-}" ]; then
    VIEWER_CPU_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1920x1200x24 -noreset -nolisten tcp" "$0" "$@"
fi

build=$(realpath "$1")
seconds=${2:-20}
shots=${3:-}
[ -z "$shots" ] || shots=$(realpath -m "$shots")

# A copy of the run folder, so that config.ini and log/ of this run are its own.
work=$(mktemp -d)
cp -p "$build"/run/* "$work"/ 2>/dev/null || true
rm -f "$work/config.ini"
cd "$work"
# The programs' local socket lives in TMPDIR: a folder of this run's own keeps it apart
# from any other Tolvar on the machine (a second run side by side, a test).
mkdir -p "$work/tmp"
export TMPDIR="$work/tmp"

simrun_pid=""
tolvar_pid=""
finish() {
    [ -z "$tolvar_pid" ] || kill "$tolvar_pid" 2>/dev/null || true
    [ -z "$simrun_pid" ] || { sleep 2; kill "$simrun_pid" 2>/dev/null || true; wait "$simrun_pid" 2>/dev/null || true; }
    cd /
    rm -rf "$work"
}
trap finish EXIT

read -r -a light <<<"${VIEWER_CPU_LIGHT:---light 2000,0.6,0.64,0.48 --drift 20}"
"$build/tools/siminstrument/simrun" -n 1 "${light[@]}" -- ./Tolvar >simrun.log 2>&1 &
simrun_pid=$!

# Waits up to 30 s for the command to print something, and prints it.
wait_for() {
    local out=""
    for _ in $(seq 300); do
        out=$("$@" 2>/dev/null || true)
        [ -n "$out" ] && { echo "$out"; return 0; }
        sleep 0.1
    done
    echo "gave up waiting for: $*" >&2
    return 1
}

tolvar_pid=$(wait_for pgrep -x Tolvar -P "$simrun_pid")
orbelune_pid=$(wait_for pgrep -x Orbelune -P "$tolvar_pid")

# The main window: the largest visible window of that name (Qt's helper windows carry
# it too); its top-left corner on the screen.
main_window_corner() {
    local best=0 corner=""
    for id in $(xdotool search --onlyvisible --name '^Polarimeter$' 2>/dev/null); do
        eval "$(xdotool getwindowgeometry --shell "$id")"
        if [ $((WIDTH * HEIGHT)) -gt "$best" ]; then
            best=$((WIDTH * HEIGHT))
            corner="$X $Y"
        fi
    done
    echo "$corner"
}
read -r win_x win_y < <(wait_for main_window_corner)

# Buttons of the device page in the main window (from its form).
click() {
    xdotool mousemove $((win_x + $1)) $((win_y + $2)) click 1
}

# user + system clock ticks of the process.
cpu_ticks() {
    local stat
    stat=$(<"/proc/$1/stat")
    stat=${stat##*) }
    awk '{ print $12 + $13 }' <<<"$stat"
}

# Share of one core over the given seconds, for Orbelune and (for comparison) Tolvar.
measure() {
    local state=$1 o0 t0 o1 t1 w0 w1
    o0=$(cpu_ticks "$orbelune_pid"); t0=$(cpu_ticks "$tolvar_pid"); w0=$(date +%s.%N)
    sleep "$seconds"
    o1=$(cpu_ticks "$orbelune_pid"); t1=$(cpu_ticks "$tolvar_pid"); w1=$(date +%s.%N)
    awk -v s="$state" -v o="$((o1 - o0))" -v t="$((t1 - t0))" -v w0="$w0" -v w1="$w1" -v hz="$(getconf CLK_TCK)" \
        'BEGIN { printf "%-22s Orbelune %5.1f %%   Tolvar %5.1f %%   over %.1f s\n", s, 100 * o / hz / (w1 - w0), 100 * t / hz / (w1 - w0), w1 - w0 }'
    [ -z "$shots" ] || "$build/tools/grabscreen" "${shots}_${state}.png" 2>/dev/null
}

sleep 5
measure nothing-open
click 86 137      # 连接设备
sleep 5
measure open-not-sampling
click 356 137     # 启动
sleep 3
measure sampling
