function T = ox_builder_dualise(P, lay, prob, pf)
% OX_BUILDER_DUALISE  The dual of a compiled builder problem, for its primal-form variables.
%
%   T = ox_builder_dualise(P, lay, prob, pf) takes the problem prob =
%   ox_compile(P) as written (layout lay, OX_BUILDER_LAYOUT) and its
%   primal-form variables pf (OX_BUILDER_PRIMAL) and returns the solver's
%   problem T of its dual. With X_k the primal-form variables (cost C_k,
%   coefficient A_kj in equality j), w the other entries of x (cost c_w,
%   equalities E_w), A_b(w) = B_b + sum_i w_i A_bi the other LMIs and
%   lo < w < up the scalar bounds, the problem
%     minimise sum_k <C_k, X_k> + c_w' w
%     subject to sum_k <A_kj, X_k> + (E_w w)_j = f_j, X_k >= 0, A_b(w) >= 0, bounds
%   has the dual, written as the solver's problem T over y (one per
%   equality), a symmetric Z_b per LMI b and zlo, zup >= 0 per finite bound:
%     minimise -f'y + sum_b <B_b, Z_b> - lo'zlo + up'zup
%     subject to C_k - sum_j y_j A_kj >= 0              (one LMI per X_k)
%                Z_b >= 0                                (one LMI per b)
%                sum_b <A_bi, Z_b> + (E_w' y)_i + zlo_i - zup_i = c_i   (per entry i of w)
%   T's optimum is minus the problem's; the dual matrix of T's LMI k is
%   X_k, minus T's equality multipliers are w, and the slack of T's LMI k
%   is the dual matrix of X_k >= 0. T's variables: the Z_b blocks, then
%   the scalars y, zlo, zup. The coefficients -A_kj are factored by
%   OX_BUILDER_FACTOR, and T's LMI k carries them as At too. T.builder
%   holds what OX_BUILDER_BACK needs to map a solution back.
  K = numel(pf.vars);
  m = size(prob.E, 1);
  inX = false(lay.N, 1);
  for k = 1:K
    inX(lay.start(pf.vars(k)) + (1:lay.count(pf.vars(k)))) = true;
  end
  wIdx = find(~inX);
  nw = numel(wIdx);
  others = setdiff(1:numel(P.lmis), pf.lmi);
  nb = numel(others);
  dZ = arrayfun(@(b) size(P.lmis(b).const, 1), others);
  cZ = dZ .* (dZ + 1) / 2;
  zStart = [0, cumsum(cZ)];
  % Finite scalar bounds: the scalar entries are the last lay.nScalar of x.
  sc0 = lay.N - lay.nScalar;
  lo = prob.lo(:); up = prob.up(:);
  iLo = find(isfinite(lo));
  iUp = find(isfinite(up));
  nlo = numel(iLo); nup = numel(iUp);
  nS = m + nlo + nup;
  NT = zStart(end) + nS;
  yAt = zStart(end) + (1:m);
  loAt = zStart(end) + m + (1:nlo);
  upAt = zStart(end) + m + nlo + (1:nup);
  rowOf = zeros(lay.N, 1);
  rowOf(wIdx) = 1:nw;

  T.layout = [nb 0 0 nS, dZ];
  cT = zeros(NT, 1);
  ER = []; EC = []; EV = [];
  for t = 1:nb
    b = others(t);
    d = dZ(t);
    D = symMap(d);
    cT(zStart(t) + (1:cZ(t))) = D' * prob.lmi{b}.constTerm(:);
    At = ox_builder_at(P, lay, P.lmis(b));
    [r, c, v] = find((D' * At(:, wIdx))');
    ER = [ER; r(:)]; EC = [EC; zStart(t) + c(:)]; EV = [EV; v(:)];
  end
  cT(yAt) = -prob.f;
  cT(loAt) = -lo(iLo);
  cT(upAt) = up(iUp);
  [r, c, v] = find(prob.E(:, wIdx)');
  ER = [ER; r(:); rowOf(sc0 + iLo); rowOf(sc0 + iUp)];
  EC = [EC; reshape(yAt(c), [], 1); loAt(:); upAt(:)];
  EV = [EV; v(:); ones(nlo, 1); -ones(nup, 1)];
  T.c = cT;

  T.lmi = cell(1, K + nb);
  back.X = cell(1, K);
  for k = 1:K
    v = pf.vars(k);
    n = P.vars(v).dims;
    cols = lay.start(v) + (1:lay.count(v));
    D = symMap(n);
    half = D * diag(sparse(1 ./ full(diag(D' * D))));   % vec(M) = half * packed coefficients
    Ck = reshape(full(half * prob.c(cols)), n, n);
    AtY = -half * prob.E(:, cols)';                      % n^2 x m: vec(-A_kj)
    L = emptyLmi(n, nb, nS);
    plus = cell(1, m); minus = cell(1, m);
    % A coefficient with one diagonal entry a (X(p, p) in an equality) is
    % the column sqrt(|a|) e_p, on the side of a's sign; the others are
    % factored one by one.
    [r, j, a] = find(AtY);
    cnt = accumarray(j(:), 1, [m 1]);
    one = cnt(j) == 1 & mod(r(:) - 1, n + 1) == 0;
    for t = find(one)'
      col = zeros(n, 1);
      col((r(t) - 1) / (n + 1) + 1) = sqrt(abs(a(t)));
      if a(t) > 0
        plus{j(t)} = col; minus{j(t)} = zeros(n, 0);
      else
        plus{j(t)} = zeros(n, 0); minus{j(t)} = col;
      end
    end
    done = false(m, 1);
    done(j(one)) = true;
    for jj = find(~done)'
      [plus{jj}, minus{jj}] = ox_builder_factor(reshape(AtY(:, jj), n, n));
    end
    L.scalarCounts(1:m, 1) = cellfun(@(u) size(u, 2), plus(:));
    L.scalarCounts(1:m, 2) = cellfun(@(u) size(u, 2), minus(:));
    L.scalarPlusColumns = [zeros(n, 0), plus{:}];
    L.scalarMinusColumns = [zeros(n, 0), minus{:}];
    L.scalarColumns = [L.scalarPlusColumns, L.scalarMinusColumns];
    L.scalarColumnsT = L.scalarColumns';
    L.constTerm = (Ck + Ck') / 2;
    L.At = [sparse(n * n, zStart(end)), AtY, sparse(n * n, nlo + nup)];
    T.lmi{k} = L;
    back.X{k} = struct('at', lay.start(v), 'n', n, 'lmi', pf.lmi(k), 'C', L.constTerm, 'AtY', AtY);
  end
  for t = 1:nb
    d = dZ(t);
    L = emptyLmi(d, nb, nS);
    L.symCounts(t, 1) = 1;
    L.symPlusFactors = eye(d);
    T.lmi{K + t} = L;
  end
  T.lp = struct('G', sparse(0, NT), 'h', zeros(0, 1));
  T.E = sparse(ER, EC, EV, nw, NT);
  T.f = prob.c(wIdx);
  T.lo = [-Inf(m, 1); zeros(nlo + nup, 1)];
  T.up = Inf(nS, 1);
  T.floor = prob.floor;
  T.ceil = prob.ceil;
  T.name = prob.name;

  back.form = 'dual';
  back.N = lay.N;
  back.wIdx = wIdx;
  back.nLmi = numel(P.lmis);
  back.zLmi = others;
  back.zAt = zStart(1:nb);
  back.zOrder = dZ;
  back.yAt = yAt;
  back.loAt = loAt; back.loOf = iLo;
  back.upAt = upAt; back.upOf = iUp;
  back.nScalar = lay.nScalar;
  back.written = pf.written;
  back.dual = pf.dual;
  T.builder = back;
end

function L = emptyLmi(d, nb, nS)
% An LMI of order d over T's variables with no terms.
  L.symCounts = zeros(nb, 3);
  L.symPlusFactors = zeros(0, d);
  L.symMinusFactors = zeros(0, d);
  L.symPairLeft = zeros(0, d);
  L.symPairRight = zeros(0, d);
  L.skewCounts = zeros(0, 1);
  L.skewPairLeft = zeros(0, d);
  L.skewPairRight = zeros(0, d);
  L.rectCounts = zeros(0, 1);
  L.rectPairLeft = zeros(0, d);
  L.rectPairRight = zeros(0, d);
  L.scalarCounts = zeros(nS, 2);
  L.scalarPlusColumns = zeros(d, 0);
  L.scalarMinusColumns = zeros(d, 0);
  L.scalarColumns = zeros(d, 0);
  L.scalarColumnsT = zeros(0, d);
  L.constTerm = zeros(d);
end

function D = symMap(n)
% vec(V) = D * packed(V) for a symmetric V (lower triangle with the
% diagonal, column by column); D' * vec(A) are the packed coefficients of
% <A, V> (off-diagonal entries twice).
  [p, q] = find(tril(true(n)));
  t = (1:numel(p))';
  off = p ~= q;
  D = sparse([p + (q - 1) * n; q(off) + (p(off) - 1) * n], [t; t(off)], 1, n * n, numel(p));
end
