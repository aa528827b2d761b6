// Filling an SdpError: the reason id and the formatted message, cut to the
// size of its arrays.
#pragma once
#include "sdp/result.h"

#if defined(__GNUC__)
#define SDP_PRINTF_FORMAT __attribute__((format(printf, 3, 4)))
#else
#define SDP_PRINTF_FORMAT
#endif

// Sets err->id to `id` and err->message to the formatted text (err may be
// null). Returns false, so that a check can end with `return sdpFail(...)`.
bool sdpFail(SdpError* err, const char* id, const char* fmt, ...) SDP_PRINTF_FORMAT;
