/* A tight counter loop: R rounds of an inner loop of 60,000 steps. */
#include <stdio.h>

int main(void) {
    unsigned r, a = 0, b = 0;
    if (scanf("%u", &r) != 1) return 1;
    do {
        a = 0;
        do {
            a++;
            /* Keeps the compiler from replacing the loop by its result. */
            __asm__ volatile("" : "+r"(a));
        } while (a < 60000);
        b++;
    } while (b < r);
    printf("%u\r\n%u\r\n", b, a);
    return 0;
}
