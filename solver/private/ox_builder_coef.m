function a = ox_builder_coef(var, C, caller, what)
% OX_BUILDER_COEF  The packed coefficients of <C, V> for a builder variable.
%
%   a = ox_builder_coef(var, C, caller, what) returns the column a with
%   <C, V> = sum(sum(C .* V)) = a' * v, v the packed entries of the
%   variable V (var: an entry of P.vars):
%     symmetric  lower triangle with the diagonal, column by column; an
%                off-diagonal X(i,j) = X(j,i) gets C(i,j) + C(j,i)
%     skew       strictly lower triangle; Z(i,j) = -Z(j,i) gets C(i,j) - C(j,i)
%     rect       C(:)
%     scalar     C(:), one per entry
%   C must be real, finite and of the variable's size, else the error
%   caller:badSize names what. Used by OX_COST and OX_EQUAL.
  dims = var.dims;
  switch var.kind
    case {'symmetric', 'psd', 'skew'}
      want = [dims dims];
    case 'rect'
      want = dims;
    case 'scalar'
      want = [dims 1];
  end
  good = isnumeric(C) && isreal(C) && ndims(C) == 2 && all(isfinite(C(:)));
  if good && strcmp(var.kind, 'scalar')
    good = numel(C) == dims;
  elseif good
    good = isequal(size(C), want);
  end
  if ~good
    error([caller ':badSize'], '%s: %s of "%s" must be real, finite and %d x %d', caller, what, ...
          var.name, want(1), want(2));
  end
  C = full(double(C));
  switch var.kind
    case {'symmetric', 'psd'}
      S = C + C' - diag(diag(C));
      a = S(tril(true(dims)));
    case 'skew'
      S = C - C';
      a = S(tril(true(dims), -1));
    otherwise
      a = C(:);
  end
  % A column even when empty (the imaginary part of an order-1 Hermitian
  % variable has no entries, and S(mask) of a 1 x 1 S is 0 x 0).
  a = reshape(a, [], 1);
end
