/* Heavy number output: R rounds of 1000 lines of i and i * i mod 65536. */
#include <stdint.h>
#include <stdio.h>

int main(void) {
    unsigned r;
    if (scanf("%u", &r) != 1) return 1;
    do {
        for (unsigned i = 0; i < 1000; i++) printf("%u %u\r\n", i, (uint16_t)(i * i));
    } while (--r);
    return 0;
}
