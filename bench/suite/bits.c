/* Bit operations and comparisons: the 16-bit xorshift 7, 9, 8. */
#include <stdint.h>
#include <stdio.h>

/* Each round prints the state and three counts; the state runs on into the next round, the counts
   restart. */
int main(void) {
    unsigned r;
    /* The shifts and xors turn 0 into 0, so the start must be nonzero. */
    uint16_t x = 1;
    if (scanf("%u", &r) != 1) return 1;
    do {
        unsigned l = 0, h = 0, e = 0;
        for (unsigned i = 0; i < 10000; i++) {
            x ^= x << 7;
            x ^= x >> 9;
            x ^= x << 8;
            l += x < 4096;
            h += x > 61439;
            e += (x & 15) == 0;
        }
        printf("%u %u %u %u\r\n", x, l, h, e);
    } while (--r);
    return 0;
}
