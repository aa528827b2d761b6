% OXFLOOR  Adds the barrier of a lower Hermitian bound on a symmetric/skew block pair.
%
%   [grad, hess, Q, Qinv] = oxfloor(layout, x, symIndex, skewIndex, Lsym, Lskew, grad, hess)
%
%   H = X + iY, with X symmetric block number symIndex and Y skew block
%   number skewIndex of the same order n, is bounded below by
%   Lsym + i*Lskew': the module forms the 2n x 2n real form of the slack,
%     Q = [[Qs, Qk], [-Qk, Qs]],  Qs = X - Lsym,  Qk = Y' - Lskew
%   (Lsym: upper triangle read; Lskew: strictly upper triangle read), inverts
%   it and adds the gradient and Hessian of -log det Q (= -2 log det(H - L))
%   with respect to the packed entries of X and Y.
%
%   Inputs, numbered from 0 as in the error messages:
%     0  layout     the layout vector (see HELP OXCORE)
%     1  x          the packed variable vector (at least N entries)
%     2  symIndex   number (from 1) of the symmetric block X
%     3  skewIndex  number (from 1) of the skew block Y, of the same order
%     4  Lsym       at least n x n: symmetric part of the bound
%     5  Lskew      as many rows as Lsym, at least n columns: entry (i, j),
%                   i < j, is the bound's imaginary part at (j, i) (pass the
%                   transpose of a skew imaginary part)
%     6  grad       the gradient to extend (M entries)
%     7  hess       the Hessian to extend (M x M, upper triangle read)
%
%   Outputs: grad and hess extended (hess symmetric), Q and Qinv (2n x 2n).
%   Q is not tested for definiteness: a Q that is not positive definite goes
%   through the same formulas; test it (chol) before trusting the result.
%
%   Layout and packed order: as for OXCORE. X is stored at
%   X(tril(true(n))) inside its block, Y at Y(tril(true(n), -1)).
%
%   Example: a Hermitian 2 x 2 H above 0.
%     layout = [1 1 0 0 2 2];            % x = [X11 X21 X22 Y21]
%     x = [2; 0.1; 3; 0.5];
%     [g, H, Q] = oxfloor(layout, x, 1, 1, zeros(2), zeros(2), zeros(4, 1), zeros(4));
%     % Q = [X -Y; Y X]; g, H: derivatives of -log det Q
%
%   Errors: fewer than 8 inputs, "Expecting 8 input arguments."
%   (oxfloor:nargin); blocks of different orders, "Dimensions are
%   incorrect" (oxfloor:dimensions); inputs that do not fit, oxfloor:badSize,
%   oxfloor:badCount, oxfloor:layoutShort, oxfloor:tooLarge,
%   oxfloor:notDouble, oxfloor:complex, oxfloor:sparse; too many outputs,
%   oxfloor:nargout.
%
%   See also OXCEIL, OXCORE, OXBOX.
