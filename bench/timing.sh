# Shared by the timing scripts: the wall time of one run, and the median of
# several. The script sets $work (the folder the runs start in) and $runs.

# Wall time, in seconds, of one run of "$@" in $work.
seconds() {
    local start end
    start=$EPOCHREALTIME
    (cd "$work" && "$@" >/dev/null)
    end=$EPOCHREALTIME
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f\n", b - a }'
}

# The median of the $runs numbers on standard input, one a line.
median() {
    sort -g | sed -n "$(((runs + 1) / 2))p"
}
