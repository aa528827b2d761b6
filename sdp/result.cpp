// Names of the statuses.
#include "sdp/result.h"

// Turns a status code into a static string literal, which callers must not free.
const char* sdpStatusName(SdpStatus s) {
    switch (s) {
        case sdpSolved:
            return "solved";
        case sdpInaccurate:
            return "inaccurate";
        case sdpInfeasible:
            return "infeasible";
        case sdpUnbounded:
            return "unbounded";
        case sdpStalled:
            return "stalled";
        case sdpLimit:
            return "limit";
    }
    // Reached only by a value with no enumerator, such as 6 cast to SdpStatus.
    return "stalled";
}
