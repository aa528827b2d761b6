// Derivative operations of oxcore: each turns one Gram or cross matrix of factor
// rows into entries of grad and hess by fixed index maps. hess is N x N with
// column stride N; only entries on and above the diagonal carry results (the
// caller mirrors the upper triangle afterwards). Tables hold one int per block
// or variable; rectDims holds all row counts, then all column counts.
#pragma once

void hessianSym(const double* Gsym, int ldG, double* hess, int N, double* grad, int nSym,
                const int* symOrder, const int* symPlus, const int* symMinus, const int* symPair, int off);
void hessianSkew(const double* Gskew, int ldG, double* hess, int N, double* grad, int nSkew,
                 const int* skewOrder, const int* skewPair, int off);
void hessianRect(const double* Grect, int ldG, double* hess, int N, double* grad, int nRect,
                 const int* rectDims, const int* rectPair, int off);
void hessianScalar(const double* Gscalar, int ldG, double* hess, int N, double* grad, int nScalar,
                   const int* scalarPlus, const int* scalarMinus, int off);

void hessianSymSkew(const double* GsymSkew, int ldG, double* hess, int N, int nSym, const int* symOrder,
                    const int* symPlus, const int* symMinus, const int* symPair, int nSkew,
                    const int* skewOrder, const int* skewPair, int off1, int off2);
void hessianSymRect(const double* GsymRect, int ldG, double* hess, int N, int nSym, const int* symOrder,
                    const int* symPlus, const int* symMinus, const int* symPair, int nRect,
                    const int* rectDims, const int* rectPair, int off1, int off2);
void hessianSymScalar(const double* GsymScalar, int ldG, double* hess, int N, int nSym, const int* symOrder,
                      const int* symPlus, const int* symMinus, const int* symPair, int nScalar,
                      const int* scalarPlus, const int* scalarMinus, int off1, int off2);
void hessianSkewRect(const double* GskewRect, int ldG, double* hess, int N, int nSkew, const int* skewOrder,
                     const int* skewPair, int nRect, const int* rectDims, const int* rectPair, int off1, int off2);
void hessianSkewScalar(const double* GskewScalar, int ldG, double* hess, int N, int nSkew, const int* skewOrder,
                       const int* skewPair, int nScalar, const int* scalarPlus, const int* scalarMinus, int off1,
                       int off2);
void hessianRectScalar(const double* GrectScalar, int ldG, double* hess, int N, int nRect, const int* rectDims,
                       const int* rectPair, int nScalar, const int* scalarPlus, const int* scalarMinus, int off1,
                       int off2);
