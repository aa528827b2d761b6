// Every module file exports its entry and nothing else: modules are built with
// hidden visibility, and the entry is marked for export here.
#pragma once
#define OX_ENTRY extern "C" __attribute__((visibility("default")))
