# Shared by the suite's driver, its output check and its profile: the programs,
# their input, and pellith's output without the dialogue around it.

# Bytes, not characters, in every length and comparison.
export LC_ALL=C

suite_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# The lines "name test bench profile" of the size table.
suite_programs() {
    grep -v '^#' "$suite_dir/sizes"
}

# The standard input of program $1 at size $2: the size, then what NAME.awk
# writes for it, if the program reads more.
suite_input() {
    printf '%s\n' "$2"
    if [ -f "$suite_dir/$1.awk" ]; then awk -v r="$2" -f "$suite_dir/$1.awk"; fi
}

# What pellith writes around a program's output when its output is
# redirected: a line end before it; a line end, the closing prompt in
# Shift_JIS and a line end after it.
suite_before=$'\r\n'
suite_after=$'\r\n\x89\xbd\x82\xa9\x83\x4c\x81\x5b\x82\xf0\x89\x9f\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2\r\n'

# The program's own output, from the file $1 of pellith's redirected output;
# fails when the file is not framed exactly so.
suite_program_output() {
    local size
    size=$(wc -c <"$1")
    if [ "$size" -lt $((${#suite_before} + ${#suite_after})) ] ||
        ! head -c ${#suite_before} "$1" | cmp -s - <(printf '%s' "$suite_before") ||
        ! tail -c ${#suite_after} "$1" | cmp -s - <(printf '%s' "$suite_after"); then
        echo "$1: not the framing of pellith's redirected output" >&2
        return 1
    fi
    tail -c +$((${#suite_before} + 1)) "$1" | head -c $((size - ${#suite_before} - ${#suite_after}))
}
