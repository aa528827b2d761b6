// Array interface of the substitute host: the part of the MEX array API that
// the modules and their tests use, written for this project.
#pragma once
#include <cstddef>

typedef size_t mwSize;
typedef size_t mwIndex;
typedef ptrdiff_t mwSignedIndex;

typedef struct mxArray_tag mxArray;

typedef enum {
    mxUNKNOWN_CLASS = 0,
    mxDOUBLE_CLASS,
    mxSINGLE_CLASS,
    mxLOGICAL_CLASS,
    mxCHAR_CLASS,
    mxINT8_CLASS,
    mxUINT8_CLASS,
    mxINT16_CLASS,
    mxUINT16_CLASS,
    mxINT32_CLASS,
    mxUINT32_CLASS,
    mxINT64_CLASS,
    mxUINT64_CLASS,
    mxCELL_CLASS,
    mxSTRUCT_CLASS
} mxClassID;

typedef enum { mxREAL = 0, mxCOMPLEX = 1 } mxComplexity;
typedef bool mxLogical;

#define OX_HOST_API extern "C" __attribute__((visibility("default")))

OX_HOST_API mxArray* mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity complexity);
OX_HOST_API mxArray* mxCreateNumericMatrix(mwSize m, mwSize n, mxClassID classId, mxComplexity complexity);
// Contents undefined, as in the other hosts: arrays of up to 1 MiB are filled
// with NaN here so that a module that leaves an entry unwritten is caught;
// larger ones are fresh pages, never written by the host.
OX_HOST_API mxArray* mxCreateUninitNumericMatrix(mwSize m, mwSize n, mxClassID classId, mxComplexity complexity);
OX_HOST_API mxArray* mxCreateSparse(mwSize m, mwSize n, mwSize nzmax, mxComplexity complexity);
OX_HOST_API mxArray* mxCreateLogicalMatrix(mwSize m, mwSize n);
OX_HOST_API mxArray* mxCreateString(const char* text);
OX_HOST_API mxArray* mxCreateCellMatrix(mwSize m, mwSize n);
OX_HOST_API mxArray* mxCreateStructMatrix(mwSize m, mwSize n, int nfields, const char** fieldnames);
OX_HOST_API void mxDestroyArray(mxArray* a);

OX_HOST_API double* mxGetPr(const mxArray* a);
OX_HOST_API double* mxGetPi(const mxArray* a);
OX_HOST_API void* mxGetData(const mxArray* a);
OX_HOST_API size_t mxGetM(const mxArray* a);
OX_HOST_API size_t mxGetN(const mxArray* a);
OX_HOST_API size_t mxGetNumberOfElements(const mxArray* a);
OX_HOST_API mxClassID mxGetClassID(const mxArray* a);
OX_HOST_API bool mxIsDouble(const mxArray* a);
OX_HOST_API bool mxIsComplex(const mxArray* a);
OX_HOST_API bool mxIsSparse(const mxArray* a);
OX_HOST_API bool mxIsEmpty(const mxArray* a);

// Sparse arrays: column starts (n + 1) and row indices (nzmax).
OX_HOST_API mwIndex* mxGetJc(const mxArray* a);
OX_HOST_API mwIndex* mxGetIr(const mxArray* a);
OX_HOST_API size_t mxGetNzmax(const mxArray* a);
OX_HOST_API mxLogical* mxGetLogicals(const mxArray* a);
// Char arrays: the text into buf (at most len - 1 characters and a NUL);
// 1 when it does not fit or a is not a char array, else 0.
OX_HOST_API int mxGetString(const mxArray* a, char* buf, size_t len);

// Struct arrays (element index i, fields by name or number) and cell arrays.
// A value set into a struct or cell belongs to it from then on.
OX_HOST_API int mxGetNumberOfFields(const mxArray* a);
OX_HOST_API const char* mxGetFieldNameByNumber(const mxArray* a, int k);
OX_HOST_API int mxGetFieldNumber(const mxArray* a, const char* name);
OX_HOST_API mxArray* mxGetField(const mxArray* a, mwIndex i, const char* name);
OX_HOST_API mxArray* mxGetFieldByNumber(const mxArray* a, mwIndex i, int k);
OX_HOST_API void mxSetField(mxArray* a, mwIndex i, const char* name, mxArray* value);
OX_HOST_API void mxSetFieldByNumber(mxArray* a, mwIndex i, int k, mxArray* value);
OX_HOST_API int mxAddField(mxArray* a, const char* name);
// Removes field k and destroys its values.
OX_HOST_API void mxRemoveField(mxArray* a, int k);
OX_HOST_API mxArray* mxGetCell(const mxArray* a, mwIndex i);
OX_HOST_API void mxSetCell(mxArray* a, mwIndex i, mxArray* value);

OX_HOST_API void* mxCalloc(size_t n, size_t size);
OX_HOST_API void* mxMalloc(size_t n);
OX_HOST_API void mxFree(void* p);
