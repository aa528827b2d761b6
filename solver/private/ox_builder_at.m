function At = ox_builder_at(P, lay, L)
% OX_BUILDER_AT  The coefficient matrices of an LMI of the builder, one column each.
%
%   At = ox_builder_at(P, lay, L) for an LMI L of P (an entry of P.lmis)
%   and the layout lay of P (OX_BUILDER_LAYOUT) returns the sparse
%   d^2 x lay.N matrix whose column i is vec of the coefficient of x_i in
%   the compiled LMI (sense '<=' negated, as OX_COMPILE writes it), so that
%   vec(A(x)) = vec(A(0)) + At * x. Per term, with vec(F'VG) = kron(G', F') vec(V):
%     symmetric  F'XF: kron(F', F') Ds;  F'XG + G'XF: (kron(G', F') + kron(F', G')) Ds
%     skew       F'ZG + G'Z'F: (kron(G', F') - kron(F', G')) Dk
%     rect       F'RG + G'R'F: kron(G', F') + kron(F', G') Kr
%     scalar     x_e (UU' - WW'): the column vec(UU' - WW')
%   Ds, Dk map the packed entries onto vec(X), vec(Z); Kr maps vec(R) onto
%   vec(R').
  d = size(L.const, 1);
  lsign = 1;
  if strcmp(L.sense, '<=')
    lsign = -1;
  end
  At = sparse(d * d, lay.N);
  for t = 1:numel(L.terms)
    term = L.terms(t);
    sg = lsign * term.sign;
    v = term.var;
    var = P.vars(v);
    cols = lay.start(v) + (1:lay.count(v));
    F = sparse(term.F);
    G = sparse(term.G);
    switch var.kind
      case {'symmetric', 'psd'}
        if strcmp(term.form, 'plus')
          K = kron(F', F');
        else
          K = kron(G', F') + kron(F', G');
        end
        At(:, cols) = At(:, cols) + sg * (K * packedMap(var.dims, 1));
      case 'skew'
        K = kron(G', F') - kron(F', G');
        At(:, cols) = At(:, cols) + sg * (K * packedMap(var.dims, -1));
      case 'rect'
        p = var.dims(1); q = var.dims(2);
        [a, b] = ndgrid(1:p, 1:q);
        Kr = sparse(b(:) + (a(:) - 1) * q, a(:) + (b(:) - 1) * p, 1, p * q, p * q);
        At(:, cols) = At(:, cols) + sg * (kron(G', F') + kron(F', G') * Kr);
      case 'scalar'
        e = lay.start(v) + term.index;
        A = term.F * term.F' - term.G * term.G';
        At(:, e) = At(:, e) + sg * sparse(A(:));
    end
  end
end

function D = packedMap(n, s)
% vec(V) = D * packed(V): s = 1 symmetric (lower triangle with the
% diagonal), s = -1 skew (strictly lower triangle, V(q, p) = -V(p, q)).
  if s > 0
    mask = tril(true(n));
  else
    mask = tril(true(n), -1);
  end
  [p, q] = find(mask);
  t = (1:numel(p))';
  off = p ~= q;
  D = sparse([p + (q - 1) * n; q(off) + (p(off) - 1) * n], [t; t(off)], [ones(numel(p), 1); s * ones(sum(off), 1)], ...
             n * n, numel(p));
end
