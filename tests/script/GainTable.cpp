// Prints the C++ gain computer's answers for the script's tests: each line of standard input is
// "model level threshold ratio knee range" (model 0..4, dB); each line of output is
// "reduction reductionFromOutput autoMakeup" for it, with every digit a double holds.

#include <Engine/GainComputer.h>

#include <cstdio>

int main()
{
    int model = 0;
    double level = 0.0, threshold = 0.0, ratio = 0.0, knee = 0.0, range = 0.0;
    while (std::scanf ("%d %lf %lf %lf %lf %lf", &model, &level, &threshold, &ratio, &knee, &range) == 6)
    {
        if (model < 0 || model >= ruva::numModels)
            return 1;
        std::printf ("%.17g %.17g %.17g\n",
                     ruva::reduction (model, level, threshold, ratio, knee, range),
                     ruva::reductionFromOutput (model, level, threshold, ratio, knee, range),
                     ruva::autoMakeup (model, threshold, ratio, knee, range));
    }
    return 0;
}
