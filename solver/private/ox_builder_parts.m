function [vs, vk] = ox_builder_parts(P, v)
% OX_BUILDER_PARTS  The symmetric and skew parts of a Hermitian variable.
%
%   [vs, vk] = ox_builder_parts(P, v) returns the numbers in P.vars of the
%   real part X (symmetric) and the imaginary part Y (skew) of the
%   Hermitian variable v, H = X + iY. OX_VAR declares them beside H under
%   the names "H.re" and "H.im", which no user variable can take (they are
%   not identifiers). Used by the builder functions.
%
%   See also OX_VAR.
  name = P.vars(v).name;
  names = {P.vars.name};
  vs = find(strcmp(names, [name '.re']), 1);
  vk = find(strcmp(names, [name '.im']), 1);
end
