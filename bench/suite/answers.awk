# The answers that follow R in the input of answers: R rounds of 1000 numbers
# of x <- 75x + 74 mod 65536, cut to 1 to 5 digits in turn.
# Usage: awk -v r=R -f answers.awk
BEGIN {
    split("10 100 1000 10000 65536", width, " ")
    x = 1
    for (i = 0; i < r * 1000; i++) {
        x = (x * 75 + 74) % 65536
        print x % width[i % 5 + 1]
    }
}
