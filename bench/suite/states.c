/* A state machine: the automaton that finds the bits 11010011101 in a stream of
   pseudo-random bits, twelve states, each adding its own number to a checksum. */
#include <stdint.h>
#include <stdio.h>

/* The next state for each state and bit. */
static const uint16_t follow[24] = {0, 1, 0, 2, 3, 2, 0,  4, 5, 2,  6, 1,
                                    0, 7, 0, 8, 3, 9, 10, 2, 0, 11, 5, 2};

int main(void) {
    unsigned r;
    uint16_t x = 0;
    if (scanf("%u", &r) != 1) return 1;
    do {
        uint16_t m = 0, k = 0, s = 0;
        for (unsigned n = 20000; n > 0; n--) {
            x = x * 75 + 74;
            s = follow[2 * s + (x > 32767)];
            switch (s) {
                case 0: k += 1; break;
                case 1: k += 3; break;
                case 2: k += 5; break;
                case 3: k += 7; break;
                case 4: k += 11; break;
                case 5: k += 13; break;
                case 6: k += 17; break;
                case 7: k += 19; break;
                case 8: k += 23; break;
                case 9: k += 29; break;
                case 10: k += 31; break;
                case 11:
                    k += 37;
                    m++;
                    break;
            }
        }
        printf("%u %u\r\n", m, k);
    } while (--r);
    return 0;
}
