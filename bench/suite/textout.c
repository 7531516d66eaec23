/* Heavy string and character output: R rounds of 26 lines. */
#include <stdio.h>

int main(void) {
    unsigned r;
    if (scanf("%u", &r) != 1) return 1;
    do {
        for (unsigned i = 0; i < 26; i++) {
            fputs("The quick brown fox jumps over the lazy dog: ", stdout);
            for (int c = 'a'; c < 123; c++) putchar(c);
            putchar('-');
            putchar('A' + i);
            fputs("\r\n", stdout);
        }
    } while (--r);
    return 0;
}
