// Every module file exports its entry and nothing else: modules are built with
// hidden visibility, and the entry is marked for export here.
#pragma once
#if defined(_MSC_VER)
#define OX_ENTRY extern "C" __declspec(dllexport)
#else
#define OX_ENTRY extern "C" __attribute__((visibility("default")))
#endif
