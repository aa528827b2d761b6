% OXCORE  Constraint matrix A(x) and the gradient and Hessian of -log det A(x).
%
%   [A, status] = oxcore(in0, ..., in22)                  with control(1) ~= 0
%   [A, status, grad, hess] = oxcore(in0, ..., in22)      with control(1) == 0
%
%   A(x) = A0 + sum_sym (sum L'XL - sum K'XK + sum (F'XG + G'XF))
%             + sum_skew sum (F'ZG + G'Z'F) + sum_rect sum (F'RG + G'R'F)
%             + sum_scalar x_v (sum u u' - sum w w')
%
%   Inputs, numbered from 0 as in the error messages (d = rows of input 21;
%   every count is truncated toward zero; unused inputs may be []):
%     0  layout              [nSym nSkew nRect nScalar symOrder skewOrder rectRows rectCols]
%     1  symCounts           nSym x 3: added, subtracted, paired terms per block
%     2  symPlusFactors      the factors L (n rows per term, stacked block by block) x d
%     3  symMinusFactors     the factors K, stacked the same way, x d
%     4  symPairLeft         the left factors F of the paired terms, x d
%     5  symPairRight        the right factors G, in the same rows as their F, x d
%     6  symValues           the symmetric part of x (NS entries)
%     7  skewCounts          paired terms per skew block (nSkew)
%     8  skewPairLeft        the factors F (k rows per term) x d
%     9  skewPairRight       the factors G, same rows as their F, x d
%    10  skewValues          the skew part of x (NK entries)
%    11  rectCounts          paired terms per rectangular block (nRect)
%    12  rectPairLeft        the factors F (p rows per term) x d
%    13  rectPairRight       the factors G (q rows per term) x d
%    14  rectValues          the rectangular part of x (NR entries)
%    15  scalarCounts        nScalar x 2: added and subtracted columns per variable
%    16  scalarPlusColumns   the columns u (at least d rows), variable by variable
%    17  scalarMinusColumns  the columns w, the same way
%    18  scalarValues        the scalar part of x (nScalar entries)
%    19  scalarColumns       V = [u columns, w columns] (rows 1..d), d x rScalar
%    20  scalarColumnsT      V', rScalar x d (19 and 20 only used for derivatives)
%    21  constTerm           A0, d x d; only its upper triangle is read
%    22  control             [Aonly, cross]: Aonly ~= 0 returns A and status only;
%                            cross == 1 fills the Hessian blocks between kinds
%
%   Outputs: A (d x d, exactly symmetric), status (always 1), grad (N x 1)
%   and hess (N x N, symmetric) of -log det A with respect to x. Ask for at
%   most the outputs the control value provides.
%
%   Layout and packed order: the packed vector x (N = NS + NK + NR + nScalar
%   entries), which indexes grad and hess, holds the symmetric blocks (lower
%   triangle with the diagonal, column by column, X(tril(true(n)))), then the
%   skew blocks (strictly lower triangle, column by column,
%   Z(tril(true(k), -1)), Z' = -Z), then the rectangular blocks (column-major,
%   R(:)), then the scalar variables. layout = [2 1 1 2, 2 3, 3, 2, 1]: two
%   symmetric blocks of orders 2 and 3 (NS = 9), one skew block of order 3
%   (NK = 3), one 2 x 1 rectangular block (NR = 2), two scalars: N = 16, the
%   kinds start at positions 1, 10, 13 and 15 of x.
%
%   Example: one symmetric block of order 2 with one added term, d = 3.
%     L = [1 0 1; 0 1 1];  X = [1; 0.5; 2];  e = [];
%     [A, s, g, H] = oxcore([1 0 0 0 2], [1 0 0], L, e, e, e, X, e, e, e, e, ...
%                           e, e, e, e, e, e, e, e, e, e, 4 * eye(3), [0 1]);
%     % A = 4 I + L' * [1 0.5; 0.5 2] * L; g, H: 3 x 1 and 3 x 3
%
%   Errors: fewer than 23 inputs, "Expecting 23 input arguments."
%   (oxcore:nargin); inputs that do not fit the layout, the counts and d end
%   with oxcore:badSize, oxcore:badCount, oxcore:layoutShort,
%   oxcore:tooLarge, oxcore:notDouble, oxcore:complex, oxcore:sparse, and
%   too many outputs with oxcore:nargout; the message names the input by
%   number and name. A singular A gives the warning oxcore:singular.
%
%   See also OXFLOOR, OXCEIL, OXBOX.
