// The rule by which method auto starts with dual scaling: features of the
// working data that are known before the first iteration.
#include <cstdint>

#include "sdp/dual_scaling.h"

bool dualScalingChosen(const Work& w) {
    (void)w;
    return false;
}
