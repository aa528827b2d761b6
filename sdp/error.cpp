/*
 * Formats a failure into the caller's fixed-size SdpError; both writes are bounded, so overlong
 * text is cut yet still terminated.
 */
#include "sdp/error.h"

#include <cstdarg>
#include <cstdio>

bool sdpFail(SdpError* err, const char* id, const char* fmt, ...) {
    if (err == nullptr) return false;
    std::snprintf(err->id, sizeof err->id, "%s", id);
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(err->message, sizeof err->message, fmt, args);
    va_end(args);
    return false;
}
