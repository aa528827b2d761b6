// The reader's fuzz check: the bytes as an SDPA text through readSdpaText
// with a counting allocator. The read must succeed or end with a reason and a
// line inside the text, leave nothing allocated, and never hold more than a
// fixed multiple of the text's size. A text that reads, with blocks small
// enough, is also converted (sdpaToProblem) and its factor columns and At
// compared with the entries.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Empty when every check held, else what went wrong.
std::string sdpaFuzzCheck(const uint8_t* data, size_t size, bool verbose);
