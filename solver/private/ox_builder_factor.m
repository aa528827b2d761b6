function [U, W] = ox_builder_factor(M)
% OX_BUILDER_FACTOR  Factors U, W of a symmetric matrix: M = U*U' - W*W'.
%
%   [U, W] = ox_builder_factor(M) for a real symmetric or complex Hermitian
%   d x d M (full or sparse; the caller has checked it) returns d x r and d x s factor
%   columns, the form oxcore takes for a scalar variable's coefficient:
%     zero              no columns
%     rank one          M = s v v' (found from its largest diagonal entry):
%                       one column
%     sparse entries    one column per diagonal entry sqrt(|M_ii|) e_i, two
%                       per off-diagonal pair, a (e_i e_j' + e_j e_i') =
%                       (a/2) ((e_i + e_j)(e_i + e_j)' - (e_i - e_j)(e_i - e_j)')
%                       (complex a: e_j takes the phase conj(a) / |a|)
%     otherwise         the eigendecomposition of M restricted to the rows
%                       and columns that hold entries, when it needs fewer
%                       columns than the entries do: a column
%                       sqrt(|lambda|) q per eigenvalue, those with
%                       |lambda| <= 1e-14 * max|lambda| dropped as rounding
%   The first three are exact up to the square roots; the last moves M by
%   at most 1e-14 * norm(M, 2) per dropped eigenvalue.
  d = size(M, 1);
  U = zeros(d, 0);
  W = zeros(d, 0);
  [i, j, v] = find(triu(M));
  if isempty(v)
    return;
  end
  i = i(:); j = j(:); v = v(:);
  dg = i == j;
  nExact = sum(dg) + 2 * sum(~dg);
  if nExact > 1
    % Rank one: the column of the largest diagonal entry, scaled.
    dM = full(diag(M));
    [top, p] = max(abs(dM));
    if top > 0
      u = full(M(:, p)) / sqrt(top);
      s = sign(dM(p));
      R = M - s * (u * u');
      if norm(R, 'fro') <= 1e-14 * norm(M, 'fro')
        if s > 0
          U = u;
        else
          W = u;
        end
        return;
      end
    end
    pat = unique([i; j]);
    if numel(pat) < nExact
      Mp = full(M(pat, pat));
      [Q, lam] = eig((Mp + Mp') / 2);
      lam = diag(lam);
      keep = abs(lam) > 1e-14 * max(abs(lam));
      if sum(keep) < nExact
        Q = Q(:, keep);
        lam = lam(keep);
        C = zeros(d, numel(lam));
        C(pat, :) = Q .* sqrt(abs(lam))';
        U = C(:, lam > 0);
        W = C(:, lam < 0);
        return;
      end
    end
  end
  % One column per diagonal entry, two per off-diagonal pair.
  id = i(dg); vd = v(dg);
  nd = numel(id);
  D = zeros(d, nd);
  D(id' + (0:nd - 1) * d) = sqrt(abs(vd));
  % A pair v at (i, j), conj(v) at (j, i) with w = conj(v) / |v| (the sign
  % of v when v is real): (|v|/2) ((e_i + w e_j)(e_i + w e_j)' - (e_i - w e_j)(e_i - w e_j)').
  io = i(~dg); jo = j(~dg); vo = v(~dg);
  no = numel(io);
  a = sqrt(abs(vo) / 2);
  w = conj(vo) ./ abs(vo);
  Sum = zeros(d, no);
  Dif = zeros(d, no);
  at = (0:no - 1) * d;
  Sum(io' + at) = a; Sum(jo' + at) = a .* w;
  Dif(io' + at) = a; Dif(jo' + at) = -a .* w;
  pos = real(vo) > 0;
  U = [D(:, real(vd) > 0), Sum(:, pos), Sum(:, ~pos)];
  W = [D(:, real(vd) < 0), Dif(:, pos), Dif(:, ~pos)];
end
