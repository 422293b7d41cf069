#!/bin/bash
# The idle application's cost: the real standalone application with its editor shown under
# a private Xvfb, no audio device, no MIDI device, no update check. For each role it waits
# for the window, lets the application settle, then reports over the measuring window:
#   - CPU: the scheduler's run time of the process's threads, summed from
#     /proc/PID/task/*/schedstat (nanoseconds on a CPU, counted at every switch), in % of
#     one core. This is the figure. utime + stime from /proc/PID/stat stands beside it: the
#     kernel samples those at its tick, and an application that wakes often for a short
#     while is mostly asleep when the tick comes, so they read it two to three times low;
#   - wake-ups: voluntary context switches of each thread per second (each is one sleep
#     that ended), from /proc/PID/task/*/status;
#   - the X server's CPU in the same window (round trips to the server cost it too).
# With --syscalls a second, shorter window counts system calls with strace -f -c (strace
# slows the process, so that window is not used for the CPU figure). --build may be given
# more than once to compare builds: the runs alternate between them, role by role.
#
#   bench/idle/idle-cost.sh --build build/release [--build other/build] [--role channel|bus|both]
#                           [--seconds 60] [--settle 15] [--syscalls 10]
set -euo pipefail

builds=()
role=both
seconds=60
settle=15
syscalls=0

while [ $# -gt 0 ]; do
    case "$1" in
        --build) builds+=("$2"); shift 2 ;;
        --role) role="$2"; shift 2 ;;
        --seconds) seconds="$2"; shift 2 ;;
        --settle) settle="$2"; shift 2 ;;
        --syscalls) syscalls="$2"; shift 2 ;;
        *) echo "unknown argument: $1" >&2; exit 2 ;;
    esac
done

[ ${#builds[@]} -gt 0 ] || builds=(build/release)

for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/bootstrap.sh installs it)" >&2; exit 1; }
done
for build in "${builds[@]}"; do
    [ -x "$build/CorvaneSumming_artefacts/Release/Standalone/Corvane Summing" ] \
        || { echo "no application in $build (build the CorvaneSumming_Standalone target)" >&2; exit 1; }
    [ -x "$build/bench/corvane_idle_state" ] || { echo "no corvane_idle_state in $build (build that target)" >&2; exit 1; }
done
if [ "$syscalls" != 0 ] && ! command -v strace >/dev/null; then
    echo "strace is missing (apt-get install strace)" >&2
    exit 1
fi

ticks_per_second=$(getconf CLK_TCK)
xvfb_pid=""
app_pid=""
home=""

cleanup() {
    [ -n "$app_pid" ] && kill -TERM "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill -TERM "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null || true
    [ -n "$home" ] && rm -rf "$home"
    app_pid=""
    xvfb_pid=""
    home=""
}
trap cleanup EXIT

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# Nanoseconds the process's threads have run, as the scheduler counts them. A thread that
# ends inside the window takes its time with it (the application's threads live for the
# whole run).
run_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%.0f", s }'; }

# One line per thread: tid, name, voluntary context switches.
thread_switches() {
    for task in /proc/"$1"/task/*; do
        name=$(tr ' ' '_' <"$task/comm")
        switches=$(awk '/^voluntary_ctxt_switches/ { print $2 }' "$task/status")
        echo "$(basename "$task") $name $switches"
    done | sort
}

start_display() {
    for _ in $(seq 20); do
        local number=$((200 + RANDOM % 700))
        [ -e "/tmp/.X$number-lock" ] && continue
        Xvfb ":$number" -screen 0 1920x1200x24 -nolisten tcp -noreset >/dev/null 2>&1 &
        xvfb_pid=$!
        for _ in $(seq 200); do
            if [ -S "/tmp/.X11-unix/X$number" ] && [ "$(tr -d ' ' <"/tmp/.X$number-lock" 2>/dev/null)" = "$xvfb_pid" ]; then
                display=":$number"
                return 0
            fi
            kill -0 "$xvfb_pid" 2>/dev/null || break
            sleep 0.025
        done
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
        xvfb_pid=""
    done
    echo "Xvfb could not be started" >&2
    exit 1
}

measure_role() {
    local which="$1" build="$2" width
    local app="$build/CorvaneSumming_artefacts/Release/Standalone/Corvane Summing"
    local state_tool="$build/bench/corvane_idle_state"
    [ "$which" = bus ] && width=940 || width=540

    home=$(mktemp -d)
    "$state_tool" "$which" "$home/.config/Corvane Summing.settings"
    start_display

    env HOME="$home" XDG_CONFIG_HOME="$home/.config" DISPLAY="$display" \
        JACK_NO_START_SERVER=1 JACK_DEFAULT_SERVER="corvane-no-server-$$" OSTREL_NO_UPDATE_CHECK=1 \
        "$app" >"$home/app.log" 2>&1 &
    app_pid=$!

    local window="" shown=0
    for _ in $(seq 600); do
        window=$(DISPLAY="$display" xdotool search --onlyvisible --name "Corvane Summing" 2>/dev/null | head -1 || true)
        if [ -n "$window" ]; then
            shown=$(DISPLAY="$display" xdotool getwindowgeometry "$window" | awk '/Geometry/ { split($2, g, "x"); print g[1] }')
            [ "$shown" -ge "$width" ] && break
        fi
        kill -0 "$app_pid" 2>/dev/null || { echo "the application ended:" >&2; cat "$home/app.log" >&2; exit 1; }
        sleep 0.1
    done
    [ "${shown:-0}" -ge "$width" ] || { echo "no $which window appeared" >&2; exit 1; }
    # No window manager: give the window the focus as one would.
    DISPLAY="$display" xdotool windowfocus "$window" 2>/dev/null || true

    sleep "$settle"

    local c0 x0 r0 q0 t0 c1 x1 r1 q1 t1 elapsed
    thread_switches "$app_pid" >"$home/switches-0"
    c0=$(cpu_ticks "$app_pid")
    x0=$(cpu_ticks "$xvfb_pid")
    r0=$(run_ns "$app_pid")
    q0=$(run_ns "$xvfb_pid")
    t0=$(date +%s.%N)
    sleep "$seconds"
    c1=$(cpu_ticks "$app_pid")
    x1=$(cpu_ticks "$xvfb_pid")
    r1=$(run_ns "$app_pid")
    q1=$(run_ns "$xvfb_pid")
    t1=$(date +%s.%N)
    thread_switches "$app_pid" >"$home/switches-1"
    elapsed=$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')

    echo "== $which desk, $build, ${seconds} s after ${settle} s of settling"
    percent() { awk -v d="$1" -v hz="$ticks_per_second" -v t="$elapsed" 'BEGIN { printf "%6.2f", d * 100 / hz / t }'; }
    run_percent() { awk -v a="$1" -v b="$2" -v t="$elapsed" 'BEGIN { printf "%6.2f", (b - a) / 1e7 / t }'; }
    echo "  application CPU   $(run_percent "$r0" "$r1") % of one core (scheduler run time)"
    echo "                    $(percent $((c1 - c0))) % by utime + stime (tick-sampled, reads short wake-ups low)"
    echo "  X server CPU      $(run_percent "$q0" "$q1") % of one core (scheduler run time)"
    echo "                    $(percent $((x1 - x0))) % by utime + stime"
    echo "  wake-ups per second (voluntary context switches), by thread:"
    join "$home/switches-0" "$home/switches-1" \
        | awk -v t="$elapsed" '{ d = $5 - $3; sum += d; printf "    %-8s %-20s %8.1f\n", $1, $2, d / t }
                               END { printf "    all threads                   %8.1f\n", sum / t }'

    if [ "$syscalls" != 0 ]; then
        echo "  system calls per second over ${syscalls} s (strace -f -c; slows the process):"
        timeout -s INT "$syscalls" strace -f -c -p "$app_pid" -o "$home/strace.txt" >/dev/null 2>&1 || true
        awk -v t="$syscalls" '$1 ~ /^[0-9.]+$/ && NF >= 5 && $NF != "total" { printf "    %-16s %8.1f\n", $NF, $4 / t }' \
            "$home/strace.txt" | sort -k2 -n -r
    fi

    cleanup
}

case "$role" in
    channel | bus) roles=("$role") ;;
    both) roles=(channel bus) ;;
    *) echo "--role is channel, bus or both" >&2; exit 2 ;;
esac

for which in "${roles[@]}"; do
    for build in "${builds[@]}"; do
        measure_role "$which" "$build"
    done
done
