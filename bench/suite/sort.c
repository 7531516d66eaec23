/* Insertion sort of 900 numbers in the cells 100 to 999, R times. */
#include <stdint.h>
#include <stdio.h>

/* Refills and sorts the cells each round, then prints three samples and a checksum once. */
static uint16_t mem[1025];

int main(void) {
    unsigned r;
    if (scanf("%u", &r) != 1) return 1;
    do {
        /* The last round starts from 1, so the output is the same for every R. */
        uint16_t x = r;
        for (unsigned i = 0; i < 900; i++) {
            x = x * 75 + 74;
            mem[100 + i] = x;
        }
        for (unsigned i = 1; i < 900; i++) {
            uint16_t v = mem[100 + i];
            unsigned j = i;
            /* Testing j first keeps cell 99 out of the comparison. */
            while (j > 0 && mem[99 + j] > v) {
                mem[100 + j] = mem[99 + j];
                j--;
            }
            mem[100 + j] = v;
        }
    } while (--r);
    uint16_t k = 0;
    for (unsigned i = 1; i < 901; i++) k += mem[99 + i] * i;
    printf("%u %u %u %u\r\n", mem[100], mem[550], mem[999], k);
    return 0;
}
