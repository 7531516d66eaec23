/* The primes up to 1000 by the sieve of Eratosthenes, R times; the mark of n
   is the cell 24 + n. */
#include <stdint.h>
#include <stdio.h>

static uint16_t mem[1025];

int main(void) {
    unsigned r;
    uint16_t c = 0, s = 0;
    if (scanf("%u", &r) != 1) return 1;
    do {
        for (unsigned n = 2; n < 1001; n++) mem[24 + n] = 0;
        c = 0;
        s = 0;
        for (unsigned n = 2; n < 1001; n++) {
            if (mem[24 + n]) continue;
            c++;
            s += n;
            if (n > 31) continue;
            for (unsigned m = n * n; m < 1001; m += n) mem[24 + m] = 1;
        }
    } while (--r);
    printf("%u %u\r\n", c, s);
    return 0;
}
