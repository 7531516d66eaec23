# Reads a callgrind output file (one event, Ir), the last file awk is given,
# for the suite's counting scripts: they run awk with this file first and
# their own rules after it.
# On each line that is a function's own cost, `costLine` is 1 and the line's
# `cost`, the instruction address `at` (with --dump-instr=yes, else its line)
# and the object the function is in, `costObject`, are set ("???" for code
# that no file holds: the native code). `total` is the run's summary.

function number(s,   n, i) {
    if (s !~ /^0x/) return s + 0
    n = 0
    for (i = 3; i <= length(s); i++) n = n * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1
    return n
}
# Positions are written relative to the one before: "+3", "-2", "*" (the same).
function position(s) {
    if (s == "*") return at
    if (s ~ /^\+/) return at + substr(s, 2)
    if (s ~ /^-/) return at - substr(s, 2)
    return number(s)
}
# "ob=(3) name" names object 3; "ob=(3)" refers to it again.
function object(s,   id) {
    sub(/^c?ob=/, "", s)
    if (!match(s, /^\([0-9]+\)/)) return s
    id = substr(s, 1, RLENGTH)
    if (length(s) > RLENGTH) objectNames[id] = substr(s, RLENGTH + 2)
    return objectNames[id]
}

{ costLine = 0; inProfile = FILENAME == ARGV[ARGC - 1] }
inProfile && /^summary:/ { total = $2 }
inProfile && /^cob=/ { object($0) }
inProfile && /^ob=/ { costObject = object($0) }
# The cost line after a call is the inclusive cost of the call, not its own.
inProfile && /^calls=/ { callCost = 1 }
inProfile && /^(0x|[0-9]|\+|-|\*)/ {
    at = position($1)
    if (callCost) callCost = 0
    else { costLine = 1; cost = $NF }
}
