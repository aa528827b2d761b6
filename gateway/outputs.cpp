/*
 * Gives each made array to a caller's slot or destroys it, leaving none over.
 */
#include "gateway/outputs.h"

void handOutputs(int nlhs, mxArray* plhs[], mxArray* const* made, int count) {
    int slots = nlhs > 1 ? nlhs : 1;
    for (int k = 0; k < count; ++k) {
        if (k < slots)
            plhs[k] = made[k];
        else
            mxDestroyArray(made[k]);
    }
}
