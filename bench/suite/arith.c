/* Multiply and rounded divide. The divisors are odd, so (a + d/2) / d is a / d
   rounded to the nearest integer. */
#include <stdint.h>
#include <stdio.h>

int main(void) {
    unsigned r;
    uint16_t x = 0;
    if (scanf("%u", &r) != 1) return 1;
    do {
        uint16_t s = 0, t = 0, u = 0;
        unsigned i = 1;
        do {
            x = x * 75 + 74;
            s += (x + 3) / 7;
            t += ((uint16_t)(x * 3) + 5) / 11;
            u += (x + i) / (2 * i + 1);
            i++;
        } while (i < 1000);
        printf("%u %u %u %u\r\n", s, t, u, x);
    } while (--r);
    return 0;
}
