// The run loop's warm-up. A browser's engine compiles a WebAssembly function
// with its optimizing tier only once it has run a while in the baseline
// tier, and a call that has begun stays in the code it began in. A program
// runs in one call of the run loop, which would then run in the baseline
// code (two to three times slower) however long the program runs. So the
// worker runs the loop on a small program of its own as soon as it is
// loaded, ahead of the run that will take it: by then the optimized code is
// there.
#include <emscripten.h>

#include "interpreter/engine/machine.h"
#include "interpreter/engine/run.h"

extern "C" EMSCRIPTEN_KEEPALIVE void pellith_warm_up() {
    using namespace pellith::interpreter;
    constexpr int kRounds = 300;  // 300,000 steps: enough to be optimized, a few ms
    static MachineState m;        // the run's own machine stays untouched
    for (int i = 0; i < kRounds; ++i) {
        resetMachine(m);
        runProgram(m, "#0A![aA@#1+A!A@#1000<a]}\r\n");  // no output, no input
    }
}
