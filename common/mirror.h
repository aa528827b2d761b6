// Mirror of a square matrix whose upper triangle holds the values.
#pragma once
#include <cstdint>

// H[j, i] = H[i, j] for i < j, H n x n with column stride n; the upper
// triangle and the diagonal are left as they are. Tile by tile: inside a
// 256 x 256 tile each column j of the upper part is read contiguously and
// written along row j, whose cache lines the next columns of the tile reuse.
// 256 x 256 tiles measured fastest on n = 5050 (about twice as fast as
// 32 x 32 tiles read along rows).
void mirrorUpper(double* H, int64_t n);
