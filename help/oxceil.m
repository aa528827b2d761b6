% OXCEIL  Adds the barrier of an upper Hermitian bound on a symmetric/skew block pair.
%
%   [grad, hess, Q, Qinv] = oxceil(layout, x, symIndex, skewIndex, Usym, Uskew, grad, hess)
%
%   H = X + iY, with X symmetric block number symIndex and Y skew block
%   number skewIndex of the same order n, is bounded above by
%   Usym + i*Uskew': the module forms the 2n x 2n real form of the slack,
%     Q = [[Qs, Qk], [-Qk, Qs]],  Qs = Usym - X,  Qk = Uskew - Y'
%   (Usym: upper triangle read; Uskew: strictly upper triangle read), inverts
%   it and adds the gradient and Hessian of -log det Q (= -2 log det(U - H))
%   with respect to the packed entries of X and Y.
%
%   Inputs, numbered from 0 as in the error messages:
%     0  layout     the layout vector (see HELP OXCORE)
%     1  x          the packed variable vector (at least N entries)
%     2  symIndex   number (from 1) of the symmetric block X
%     3  skewIndex  number (from 1) of the skew block Y, of the same order
%     4  Usym       at least n x n: symmetric part of the bound
%     5  Uskew      as many rows as Usym, at least n columns: entry (i, j),
%                   i < j, is the bound's imaginary part at (j, i) (pass the
%                   transpose of a skew imaginary part)
%     6  grad       the gradient to extend (M entries)
%     7  hess       the Hessian to extend (M x M, upper triangle read)
%
%   Outputs: grad and hess extended (hess symmetric), Q and Qinv (2n x 2n).
%   Q is not tested for definiteness. Called with the inputs of an OXFLOOR
%   call it returns -Q, -Qinv and the same derivatives.
%
%   Layout and packed order: as for OXCORE. X is stored at
%   X(tril(true(n))) inside its block, Y at Y(tril(true(n), -1)).
%
%   Example: a Hermitian 2 x 2 H below the identity.
%     layout = [1 1 0 0 2 2];            % x = [X11 X21 X22 Y21]
%     x = [0.5; 0.1; 0.2; 0.1];
%     [g, H, Q] = oxceil(layout, x, 1, 1, eye(2), zeros(2), zeros(4, 1), zeros(4));
%     % Q = [I-X Y; -Y I-X]; g, H: derivatives of -log det Q
%
%   Errors: fewer than 8 inputs, "Expecting 8 input arguments."
%   (oxceil:nargin); blocks of different orders print "Something is WRONG"
%   and end with "Dimensions are incorrect" (oxceil:dimensions); inputs
%   that do not fit, oxceil:badSize, oxceil:badCount, oxceil:layoutShort,
%   oxceil:tooLarge, oxceil:notDouble, oxceil:complex, oxceil:sparse; too
%   many outputs, oxceil:nargout.
%
%   See also OXFLOOR, OXCORE, OXBOX.
