# Shared by download.sh and upload.sh (sourced, not run): timing helpers and
# the interleaved rounds of enginectl against curl. The sourcing script
# defines FILE_BYTES, ROUNDS, run_enginectl SCHEME and run_curl TLS (each
# printing the seconds one transfer took).

now() { date +%s.%N; }
mib_per_s() { awk -v b="$FILE_BYTES" -v t="$1" 'BEGIN { printf "%.1f", b / 1048576 / t }'; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# compare_rounds WORKDIR WHAT: runs the rounds, then prints the medians, their
# ratio and enginectl's peak memory (from WORKDIR/rss when present).
compare_rounds() {
    local work=$1 what=$2 round mode scheme tls e c
    for mode in plain tls; do : >"$work/engine-$mode"; : >"$work/curl-$mode"; done
    for ((round = 1; round <= ROUNDS; round++)); do
        for mode in plain tls; do
            scheme=ftp tls=0
            [[ $mode == tls ]] && scheme=ftps tls=1
            e=$(run_enginectl "$scheme")
            c=$(run_curl "$tls")
            echo "$e" >>"$work/engine-$mode"
            echo "$c" >>"$work/curl-$mode"
            printf 'round %d %-5s enginectl %6.2f s (%s MiB/s)   curl %6.2f s (%s MiB/s)\n' \
                "$round" "$mode" "$e" "$(mib_per_s "$e")" "$c" "$(mib_per_s "$c")"
        done
    done

    echo "median over $ROUNDS rounds of a $((FILE_BYTES / 1048576)) MiB $what:"
    for mode in plain tls; do
        e=$(median <"$work/engine-$mode")
        c=$(median <"$work/curl-$mode")
        printf '  %-5s enginectl %s MiB/s   curl %s MiB/s   enginectl/curl %s\n' "$mode" "$(mib_per_s "$e")" \
            "$(mib_per_s "$c")" "$(awk -v e="$e" -v c="$c" 'BEGIN { printf "%.2f", c / e }')"
    done
    if [[ -s $work/rss ]]; then echo "  enginectl peak RSS: $(sort -n "$work/rss" | tail -1) KiB"; fi
}
