// Derivative operations of oxcore: each turns one Gram or cross matrix of factor
// rows into entries of grad and hess by fixed index maps.
//
// Arguments shared by all of them:
//   G       read. Gram matrix (diagonal operations: rKind x rKind) or cross
//           matrix (rFirst x rSecond) of the kinds' factor rows, column stride
//           ldG >= its row count. A Gram matrix is read in both triangles and
//           must be exactly symmetric (except where scalarReadsUpper says).
//   hess    N x N, column stride N. Only entries on and above the diagonal are
//           touched (the caller mirrors the upper triangle afterwards): the
//           rows and columns of the kinds' packed entries.
//   grad    N entries; the diagonal operations add into the kind's entries.
//   off, off1, off2   first packed position of the kind (of the first kind,
//           whose entries are the rows of hess, and of the second, the
//           columns).
//   Tables hold one int per block or variable and are read: symOrder,
//   skewOrder (orders), rectDims (all row counts, then all column counts),
//   symPlus/symMinus/symPair, skewPair, rectPair (term counts per block),
//   scalarPlus/scalarMinus (column counts per variable).
//   store   the operations but hessianScalar add into hess by default; with
//           store they write every entry of their region instead (its value,
//           0 where a block has no terms), so hess may hold anything before.
//           hessianScalar always stores (hess[v,w] = its value; a variable
//           without columns gets 0 in its row and column).
#pragma once

// Diagonal blocks: grad added into, hess upper triangle of the kind's square
// (hessianSym, hessianSkew, hessianRect add; hessianScalar stores).
void hessianSym(const double* Gsym, int ldG, double* hess, int N, double* grad, int nSym, const int* symOrder,
                const int* symPlus, const int* symMinus, const int* symPair, int off, bool store = false);
void hessianSkew(const double* Gskew, int ldG, double* hess, int N, double* grad, int nSkew, const int* skewOrder,
                 const int* skewPair, int off, bool store = false);
void hessianRect(const double* Grect, int ldG, double* hess, int N, double* grad, int nRect, const int* rectDims,
                 const int* rectPair, int off, bool store = false);
// True when every scalar variable has exactly one column and all are added or
// all subtracted: hessianScalar then reads Gscalar on and above its diagonal
// alone, so the Gram matrix needs no mirror.
bool scalarReadsUpper(int nScalar, const int* scalarPlus, const int* scalarMinus);
void hessianScalar(const double* Gscalar, int ldG, double* hess, int N, double* grad, int nScalar,
                   const int* scalarPlus, const int* scalarMinus, int off);
// hessianScalar's columns w0 .. w1-1 (their entries v <= w) and grad entries
// from a panel of the Gram matrix instead of the whole: Gpanel holds the
// Gram's columns of the plus rows of variables w0 .. w1-1, then those of their
// minus rows (column stride ldG >= the row count), and is read in the rows of
// the variables v < w1 alone (plus rows before a_w1, minus rows before
// E + b_w1). With w0 = 0 and w1 = nScalar it is hessianScalar.
void hessianScalarPanel(const double* Gpanel, int ldG, int w0, int w1, double* hess, int N, double* grad, int nScalar,
                        const int* scalarPlus, const int* scalarMinus, int off);

// Cross blocks: the rectangle of hess with the first kind's entries as rows
// and the second kind's as columns, added into; grad is not touched. G has
// the first kind's factor rows as rows and the second kind's as columns.
void hessianSymSkew(const double* GsymSkew, int ldG, double* hess, int N, int nSym, const int* symOrder,
                    const int* symPlus, const int* symMinus, const int* symPair, int nSkew, const int* skewOrder,
                    const int* skewPair, int off1, int off2, bool store = false);
void hessianSymRect(const double* GsymRect, int ldG, double* hess, int N, int nSym, const int* symOrder,
                    const int* symPlus, const int* symMinus, const int* symPair, int nRect, const int* rectDims,
                    const int* rectPair, int off1, int off2, bool store = false);
void hessianSymScalar(const double* GsymScalar, int ldG, double* hess, int N, int nSym, const int* symOrder,
                      const int* symPlus, const int* symMinus, const int* symPair, int nScalar, const int* scalarPlus,
                      const int* scalarMinus, int off1, int off2, bool store = false);
void hessianSkewRect(const double* GskewRect, int ldG, double* hess, int N, int nSkew, const int* skewOrder,
                     const int* skewPair, int nRect, const int* rectDims, const int* rectPair, int off1, int off2,
                     bool store = false);
void hessianSkewScalar(const double* GskewScalar, int ldG, double* hess, int N, int nSkew, const int* skewOrder,
                       const int* skewPair, int nScalar, const int* scalarPlus, const int* scalarMinus, int off1,
                       int off2, bool store = false);
void hessianRectScalar(const double* GrectScalar, int ldG, double* hess, int N, int nRect, const int* rectDims,
                       const int* rectPair, int nScalar, const int* scalarPlus, const int* scalarMinus, int off1,
                       int off2, bool store = false);
