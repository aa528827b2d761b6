% OXBOX  Adds the barriers of scalar bounds lo < x_v < up.
%
%   [status, grad, hess, slack, recip] = oxbox(layout, x, lo, up, grad, hess)
%
%   For every scalar variable v (the last nScalar entries of the packed
%   vector) adds the derivatives of -log(x_v - lo_v) - log(up_v - x_v): the
%   first to grad(v), the second to the diagonal entry hess(v, v). Nothing
%   else changes; hess is copied whole, without symmetrising.
%
%   Inputs, numbered from 0 as in the error messages:
%     0  layout  the layout vector (see HELP OXCORE)
%     1  x       the packed variable vector (at least N entries)
%     2  lo      lower bounds, one per scalar variable
%     3  up      upper bounds, one per scalar variable
%     4  grad    the gradient to extend (M entries)
%     5  hess    the Hessian to extend (M x M)
%
%   Outputs: status (1 when there are scalar variables, else 0), grad and
%   hess extended, slack (2 nScalar x 1: x_v - lo_v, up_v - x_v for each v
%   in turn) and recip (their reciprocals). Slacks are not tested: a
%   non-positive slack goes through the same formulas; an infinite bound
%   gives a zero contribution.
%
%   Layout and packed order: as for OXCORE; the scalar variables start after
%   NS + NK + NR entries of x.
%
%   Example: two scalar variables in (0, 1) and (-1, 2).
%     [s, g, H, slack, r] = oxbox([0 0 0 2], [0.5; 0], [0; -1], [1; 2], zeros(2, 1), zeros(2));
%     % g = [0; 1/2 - 1], H = diag([8, 1 + 1/4]), slack = [0.5; 0.5; 1; 2]
%
%   Errors: fewer than 6 inputs, "Expecting 6 input arguments."
%   (oxbox:nargin); inputs that do not fit, oxbox:badSize, oxbox:badCount,
%   oxbox:layoutShort, oxbox:tooLarge, oxbox:notDouble, oxbox:complex,
%   oxbox:sparse; too many outputs, oxbox:nargout.
%
%   See also OXCORE, OXFLOOR, OXCEIL.
