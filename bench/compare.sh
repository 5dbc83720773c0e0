# shellcheck shell=bash
# Shared by download.sh and upload.sh (sourced, not run): the server's facts,
# timing helpers and the interleaved rounds of enginectl against curl and lftp.
# The sourcing script defines FILE_BYTES, ROUNDS and run_enginectl SCHEME,
# run_curl TLS and run_lftp TLS (each printing the seconds one transfer took).

now() { date +%s.%N; }

# use_server NAME: SERVER_PORT, SERVER_USER, SERVER_PASS and SERVER_ROOT of that test server, from
# the sourced servers.env.
use_server() {
    local upper=${1^^} variable
    for variable in PORT USER PASS ROOT; do
        local name="OSTREL_${upper}_${variable}"
        [[ -n ${!name:-} ]] || { echo "the $1 server did not start" >&2; exit 1; }
        printf -v "SERVER_$variable" '%s' "${!name}"
    done
    readonly SERVER_PORT SERVER_USER SERVER_PASS SERVER_ROOT
}
mib_per_s() { awk -v b="$FILE_BYTES" -v t="$1" 'BEGIN { printf "%.1f", b / 1048576 / t }'; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# time_client NAME COMMAND...: one transfer by one client, its copy checked (check_copy NAME,
# from the sourcing script); prints the seconds it took. The data of the transfer before is
# written out first, so that no client pays for another one's write-back.
time_client() {
    local name=$1 start end
    shift
    sync
    start=$(now)
    "$@"
    end=$(now)
    check_copy "$name"
    awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
}

# The other clients, installed when missing (they are only needed here).
ensure_clients() {
    local missing=() tool
    for tool in curl lftp; do command -v "$tool" >/dev/null || missing+=("$tool"); done
    [[ -x /usr/bin/time ]] || missing+=(time)  # for enginectl's peak memory
    ((${#missing[@]})) || return 0
    echo "installing ${missing[*]} for the comparison" >&2
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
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

# compare_rounds WORKDIR WHAT: runs the rounds (enginectl, curl and lftp one after the other in
# each, in turns), then prints the medians, enginectl's wall time as a share of each other client's
# (below 1.00: enginectl was faster) and enginectl's peak memory (from WORKDIR/rss when present).
compare_rounds() {
    local work=$1 what=$2 round mode scheme tls e c l client
    for mode in plain tls; do
        for client in engine curl lftp; do : >"$work/$client-$mode"; done
    done
    for ((round = 1; round <= ROUNDS; round++)); do
        for mode in plain tls; do
            scheme=ftp tls=0
            [[ $mode == tls ]] && scheme=ftps tls=1
            # Each round starts with another client, so that none always runs first.
            case $((round % 3)) in
                1) e=$(run_enginectl "$scheme"); c=$(run_curl "$tls"); l=$(run_lftp "$tls") ;;
                2) c=$(run_curl "$tls"); l=$(run_lftp "$tls"); e=$(run_enginectl "$scheme") ;;
                0) l=$(run_lftp "$tls"); e=$(run_enginectl "$scheme"); c=$(run_curl "$tls") ;;
            esac
            echo "$e" >>"$work/engine-$mode"
            echo "$c" >>"$work/curl-$mode"
            echo "$l" >>"$work/lftp-$mode"
            printf 'round %d %-5s enginectl %6.2f s (%s MiB/s)   curl %6.2f s (%s MiB/s)   lftp %6.2f s (%s MiB/s)\n' \
                "$round" "$mode" "$e" "$(mib_per_s "$e")" "$c" "$(mib_per_s "$c")" "$l" "$(mib_per_s "$l")"
        done
    done

    echo "median over $ROUNDS rounds of a $((FILE_BYTES / 1048576)) MiB $what with $BENCH_SERVER (wall time):"
    for mode in plain tls; do
        e=$(median <"$work/engine-$mode")
        c=$(median <"$work/curl-$mode")
        l=$(median <"$work/lftp-$mode")
        printf '  %-5s enginectl %.2f s   curl %.2f s   lftp %.2f s   enginectl/curl %s   enginectl/lftp %s\n' \
            "$mode" "$e" "$c" "$l" "$(ratio "$e" "$c")" "$(ratio "$e" "$l")"
    done
    if [[ -s $work/rss ]]; then echo "  enginectl peak RSS: $(sort -n "$work/rss" | tail -1) KiB"; fi
}
