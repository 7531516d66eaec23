// Writes the libFuzzer dictionary of fuzz_run: the text of every op of the op
// table, so that the fuzzer puts every fusion's pattern into its programs,
// and the new ones as they are added. Usage: fuzz_run_dictionary > FILE
#include <cstdio>
#include <string>

#include "interpreter/engine/op_table.h"
#include "tests/support/op_samples.h"

using namespace pellith::interpreter;

int main() {
    std::printf("# the text of every op of the op table\n");
    for (int c = 0; c < kOpCodeCount; ++c) {
        const auto text = sampleText(static_cast<OpCode>(c));
        if (!text) continue;
        std::string quoted;
        for (const unsigned char b : *text) {
            char escaped[8];
            if (b == '\\' || b == '"' || b < 0x20 || b >= 0x7F)
                std::snprintf(escaped, sizeof escaped, "\\x%02X", b);
            else
                std::snprintf(escaped, sizeof escaped, "%c", b);
            quoted += escaped;
        }
        std::printf("%s=\"%s\"\n", opInfo(static_cast<OpCode>(c)).name.data(), quoted.c_str());
    }
}
