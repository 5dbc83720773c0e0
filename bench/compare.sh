# shellcheck shell=bash
# Shared by download.sh and upload.sh (sourced, not run): the server's facts,
# timing helpers and the interleaved rounds of enginectl against curl and lftp.
# The sourcing script defines FILE_BYTES, ROUNDS and run_enginectl SCHEME,
# run_curl TLS and run_lftp TLS (each printing the seconds one transfer took).

now() { date +%s.%N; }

# use_server NAME: SERVER_PORT, SERVER_USER, SERVER_PASS and SERVER_ROOT of that test server, from
# the sourced servers.env, and SERVER_PID, its listener's process (from the pid file in $STATE).
use_server() {
    local upper=${1^^} variable
    for variable in PORT USER PASS ROOT; do
        local name="OSTREL_${upper}_${variable}"
        [[ -n ${!name:-} ]] || { echo "the $1 server did not start" >&2; exit 1; }
        printf -v "SERVER_$variable" '%s' "${!name}"
    done
    local pidfile=$STATE/$1.pid
    [[ -f $STATE/$1.pid.daemon ]] && pidfile=$STATE/$1.pid.daemon  # proftpd forks once more
    read -r SERVER_PID _ <"$pidfile"
    readonly SERVER_PORT SERVER_USER SERVER_PASS SERVER_ROOT SERVER_PID
    server_cgroup_make
    server_pin
}
mib_per_s() { awk -v b="$FILE_BYTES" -v t="$1" 'BEGIN { printf "%.1f", b / 1048576 / t }'; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# The server's processes are kept on one CPU, the last this bench may use (BENCH_SERVER_CPU=N
# for another, BENCH_SERVER_CPU=all to leave them spread); the sessions it forks inherit it.
# vsftpd passes every TLS block between two processes of a session, and on this machine a
# hand-off from one CPU to another costs more than the crypto: a 256 MiB TLS download took
# 0.64-0.71 s with the server on one CPU against 1.06-2.13 s spread, and the spread cost swings
# with the load. On one CPU every client pays the same smaller server cost, and the rows show
# the clients' own differences.
server_pin() {
    local cpu=${BENCH_SERVER_CPU:-}
    [[ $cpu == all ]] && { echo "the server's processes may use every CPU"; return 0; }
    [[ -n $cpu ]] || cpu=$(taskset -c -p $$ | awk -F'[:,-]' '{ print $NF + 0 }')
    local pid
    for pid in $(server_tree); do taskset -a -p -c "$cpu" "$pid" >/dev/null; done
    echo "the server's processes are kept on CPU $cpu"
}
# The server's listener and every process below it now: those forked later inherit its CPU and
# its accounting group, those already running (Apache's workers) are set one by one.
server_tree() {
    local pids=("$SERVER_PID") i
    for ((i = 0; i < ${#pids[@]}; i++)); do
        mapfile -t -O "${#pids[@]}" pids < <(pgrep -P "${pids[$i]}")
    done
    echo "${pids[@]}"
}

# The server's processes are counted in a CPU accounting group of their own (cgroup v1 cpuacct,
# else v2), which every session process it forks joins: SERVER_CGROUP, "" where neither can be
# made (then no server CPU is shown).
SERVER_CGROUP=""
server_cgroup_make() {
    local name=ostrel-bench-$$ base
    for base in /sys/fs/cgroup/cpuacct /sys/fs/cgroup/unified /sys/fs/cgroup; do
        [[ -w $base ]] || continue
        if mkdir "$base/$name" 2>/dev/null; then
            if echo "$SERVER_PID" >"$base/$name/cgroup.procs" 2>/dev/null; then
                SERVER_CGROUP=$base/$name
                local pid
                for pid in $(server_tree); do echo "$pid" >"$SERVER_CGROUP/cgroup.procs" 2>/dev/null || true; done
                return
            fi
            rmdir "$base/$name"
        fi
    done
}
# Called by the sourcing script's clean-up, after the servers have stopped.
server_cgroup_remove() { [[ -z $SERVER_CGROUP ]] || rmdir "$SERVER_CGROUP" 2>/dev/null || true; }
# The CPU seconds the server's processes have used so far.
server_cpu() {
    if [[ -f $SERVER_CGROUP/cpuacct.usage ]]; then
        awk '{ print $1 / 1e9 }' "$SERVER_CGROUP/cpuacct.usage"
    elif [[ -f $SERVER_CGROUP/cpu.stat ]]; then
        awk '$1 == "usage_usec" { print $2 / 1e6 }' "$SERVER_CGROUP/cpu.stat"
    else
        echo 0
    fi
}
# The server's CPU since BEFORE, once the session's processes have ended and been reaped (a
# session may outlive its client's log-out by a moment); waits at most 5 s for them.
server_cpu_after() {
    local before=$1 tries
    # A bench without one server (site to site) counts none.
    [[ -n ${SERVER_PID:-} ]] || { echo 0.00; return; }
    for ((tries = 0; tries < 50; tries++)); do
        pgrep -P "$SERVER_PID" >/dev/null || break
        sleep 0.1
    done
    awk -v a="$before" -v b="$(server_cpu)" 'BEGIN { printf "%.2f", b - a }'
}

# time_client NAME COMMAND...: one transfer by one client, its copy checked (check_copy NAME,
# from the sourcing script); prints the seconds it took and the server's CPU seconds for it.
# The data of the transfer before is written out first, so that no client pays for another
# one's write-back.
time_client() {
    local name=$1 start end cpu
    shift
    sync
    cpu=$(server_cpu)
    start=$(now)
    "$@"
    end=$(now)
    check_copy "$name"
    echo "$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }') $(server_cpu_after "$cpu")"
}

# The other clients, installed when missing (they are only needed here).
ensure_clients() {
    local missing=() tool
    for tool in curl lftp rclone; do command -v "$tool" >/dev/null || missing+=("$tool"); done
    [[ -x /usr/bin/time ]] || missing+=(time)  # for enginectl's peak memory
    ((${#missing[@]})) || return 0
    echo "installing ${missing[*]} for the comparison" >&2
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# rclone_remote FOLDER NAME TYPE KEY=VALUE...: a throw-away rclone configuration in FOLDER
# (rclone.conf, 0600, pointed at by RCLONE_CONFIG) with one remote NAME of TYPE; a value of
# pass=... is obscured as rclone stores passwords. Nothing of the user's own configuration is
# read or changed.
rclone_remote() {
    local folder=$1 name=$2 type=$3 pair
    shift 3
    export RCLONE_CONFIG=$folder/rclone.conf
    (
        umask 077
        {
            echo "[$name]"
            echo "type = $type"
            for pair in "$@"; do
                if [[ $pair == pass=* ]]; then
                    echo "pass = $(rclone obscure "${pair#pass=}")"
                else
                    echo "${pair%%=*} = ${pair#*=}"
                fi
            done
        } >"$RCLONE_CONFIG"
    )
    chmod 600 "$RCLONE_CONFIG"
}

# lftp's settings for one round: plain rounds never try TLS; TLS rounds require it on both
# channels and trust the test CA.
lftp_settings() {
    local tls=$1
    if [[ $tls == 1 ]]; then
        echo "set ftp:ssl-force yes; set ftp:ssl-protect-data yes; set ssl:ca-file $OSTREL_TEST_CA; set ssl:verify-certificate yes;"
    else
        echo "set ftp:ssl-allow no;"
    fi
}

# BENCH_BEFORE=PATH: a second enginectl (the build before a change) run in the same rounds, so
# that before and after are measured under the same load.
BEFORE=""
[[ -n ${BENCH_BEFORE:-} ]] && BEFORE=$(realpath "$BENCH_BEFORE")
readonly BEFORE
run_client() {
    case $1 in
        engine) run_enginectl "$2" ;;
        before) CTL=$BEFORE run_enginectl "$2" ;;
        curl) run_curl "$3" ;;
        lftp) run_lftp "$3" ;;
    esac
}
# The enginectl to run: the one given, or the build before in its "before" turns.
engine_binary() { echo "${CTL:-$ENGINECTL}"; }
# Records a run's peak RSS (KiB) from /usr/bin/time -v's report, for the build measured only.
record_rss() {
    [[ -z ${CTL:-} ]] || return 0
    awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }' "$1" >>"$2"
}

# compare_rounds WORKDIR WHAT: runs the rounds (enginectl, curl, lftp and the build before, when
# given, one after the other in each, the first one in turns), then prints the medians of the
# wall time and of the server's CPU time, enginectl's wall time as a share of each other
# client's (below 1.00: enginectl was faster), the load and enginectl's peak memory (from
# WORKDIR/rss when present).
compare_rounds() {
    local work=$1 what=$2 round mode scheme tls client i line wall cpu
    local clients=(engine curl lftp)
    [[ -n $BEFORE ]] && clients+=(before)
    local count=${#clients[@]}
    echo "load at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
    for mode in plain tls; do
        for client in "${clients[@]}"; do : >"$work/$client-$mode"; : >"$work/$client-$mode-cpu"; done
    done
    for ((round = 1; round <= ROUNDS; round++)); do
        for mode in plain tls; do
            scheme=ftp tls=0
            [[ $mode == tls ]] && scheme=ftps tls=1
            # Each round starts with another client, so that none always runs first.
            for ((i = 0; i < count; i++)); do
                client=${clients[$(((round - 1 + i) % count))]}
                read -r wall cpu < <(run_client "$client" "$scheme" "$tls")
                echo "$wall" >>"$work/$client-$mode"
                echo "$cpu" >>"$work/$client-$mode-cpu"
            done
            line=$(printf 'round %d %-5s' "$round" "$mode")
            for client in "${clients[@]}"; do
                wall=$(tail -1 "$work/$client-$mode")
                cpu=$(tail -1 "$work/$client-$mode-cpu")
                line+=$(printf '   %s %6.2f s (%s MiB/s, server CPU %s s)' "$(client_name "$client")" "$wall" \
                    "$(mib_per_s "$wall")" "$cpu")
            done
            echo "$line"
        done
    done

    echo "median over $ROUNDS rounds of a $((FILE_BYTES / 1048576)) MiB $what with $BENCH_SERVER (wall time; the server's CPU time):"
    local -A median_of
    for mode in plain tls; do
        line=$(printf '  %-5s' "$mode")
        for client in "${clients[@]}"; do
            median_of[$client]=$(median <"$work/$client-$mode")
            line+=$(printf ' %s %.2f s (%.2f s)  ' "$(client_name "$client")" "${median_of[$client]}" \
                "$(median <"$work/$client-$mode-cpu")")
        done
        line+=$(printf ' enginectl/curl %s   enginectl/lftp %s' "$(ratio "${median_of[engine]}" "${median_of[curl]}")" \
            "$(ratio "${median_of[engine]}" "${median_of[lftp]}")")
        [[ -n $BEFORE ]] && line+=$(printf '   enginectl/before %s' "$(ratio "${median_of[engine]}" "${median_of[before]}")")
        echo "$line"
    done
    echo "  load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
    if [[ -s $work/rss ]]; then echo "  enginectl peak RSS: $(sort -n "$work/rss" | tail -1) KiB"; fi
}
client_name() { if [[ $1 == engine ]]; then echo enginectl; else echo "$1"; fi; }
