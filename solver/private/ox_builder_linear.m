function [vars, coefs] = ox_builder_linear(P, v, C, caller, what)
% OX_BUILDER_LINEAR  The packed coefficients of <C, V> over the blocks of x.
%
%   [vars, coefs] = ox_builder_linear(P, v, C, caller, what) returns the
%   variables (numbers in P.vars) and their coefficient columns, so that
%   <C, V> = sum over t of coefs{t}' * (packed entries of vars(t)), for the
%   variable v of P. For a real kind this is OX_BUILDER_COEF on v itself.
%   For a Hermitian H = X + iY it is <C, H> = real(trace(C' * H))
%   = <real(C), X> + <imag(C), Y> on its two parts; C may be complex.
%   Used by OX_COST and OX_EQUAL.
%
%   See also OX_BUILDER_COEF, OX_BUILDER_PARTS.
  if isempty(v)
    error([caller ':unknownVar'], '%s: a variable is named by a non-empty character vector', caller);
  end
  var = P.vars(v);
  if ~strcmp(var.kind, 'hermitian')
    vars = v;
    coefs = {ox_builder_coef(var, C, caller, what)};
    return;
  end
  n = var.dims;
  if ~isnumeric(C) || ~isequal(size(C), [n n]) || ~all(isfinite(C(:)))
    error([caller ':badSize'], '%s: %s of "%s" must be finite and %d x %d (real or complex)', caller, what, ...
          var.name, n, n);
  end
  C = full(double(C));
  [vs, vk] = ox_builder_parts(P, v);
  vars = [vs, vk];
  coefs = {ox_builder_coef(P.vars(vs), real(C), caller, what), ox_builder_coef(P.vars(vk), imag(C), caller, what)};
end
