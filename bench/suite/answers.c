/* Many number answers: R rounds of 1000 numbers read from standard input. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

static unsigned readNumber(void) {
    char line[80];
    return fgets(line, sizeof line, stdin) ? (unsigned)strtoul(line, NULL, 10) : 0;
}

int main(void) {
    unsigned r = readNumber();
    do {
        uint16_t s = 0, l = 0;
        for (unsigned n = 0; n < 1000; n++) {
            uint16_t v = readNumber();
            s += v;
            if (v > l) l = v;
        }
        printf("%u %u\r\n", s, l);
    } while (--r);
    return 0;
}
