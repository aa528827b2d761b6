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
%   A Hermitian H_k = X_k + iY_k has Hermitian C_k and A_kj (<A, H> =
%   real(trace(A' H))), and its LMI is the real form of C_k - sum_j y_j A_kj
%   >= 0, of order 2n.
%   T's optimum is minus the problem's; the dual matrix of T's LMI k is
%   X_k (for a Hermitian H_k, the complex W of its 2n x 2n dual matrix,
%   OX_BUILDER_HERMDUAL), minus T's equality multipliers are w, and the
%   slack of T's LMI k is the dual matrix of X_k >= 0. T's variables: the
%   Z_b blocks, then the scalars y, zlo, zup. The coefficients -A_kj are
%   factored by OX_BUILDER_FACTOR, and T's LMI k carries them as At too.
%   T.builder holds what OX_BUILDER_BACK needs to map a solution back.
  K = numel(pf.vars);
  m = size(prob.E, 1);
  inX = false(lay.N, 1);
  for k = 1:K
    inX(lay.start(pf.vars(k)) + (1:lay.count(pf.vars(k)))) = true;
    if pf.skew(k) > 0
      inX(lay.start(pf.skew(k)) + (1:lay.count(pf.skew(k)))) = true;
    end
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
    vk = pf.skew(k);
    n = P.vars(v).dims;
    cols = lay.start(v) + (1:lay.count(v));
    D = symMap(n);
    half = D * diag(sparse(1 ./ full(diag(D' * D))));   % vec(M) = half * packed coefficients
    Cre = reshape(full(half * prob.c(cols)), n, n);
    Are = -half * prob.E(:, cols)';                      % n^2 x m: vec(-A_kj), its real part
    if vk > 0
      % A Hermitian H = X + iY: its cost and equality coefficients are
      % Hermitian, <A, H> = real(trace(A' H)) = <Re A, X> + <Im A, Y>, with
      % Im A skew (a packed coefficient a of Y(p, q) is A(p, q) - A(q, p),
      % so A(p, q) = a / 2). The LMI C - sum_j y_j A_j >= 0 is complex and
      % enters T as its real form [Re, -Im; Im, Re] of order 2n.
      colsK = lay.start(vk) + (1:lay.count(vk));
      Dk = skewMap(n) / 2;
      Cim = reshape(full(Dk * prob.c(colsK)), n, n);
      Aim = -Dk * prob.E(:, colsK)';
      [Pre, Pim] = realFormMap(n);
      Ck = [Cre, -Cim; Cim, Cre];
      AtY = Pre * Are + Pim * Aim;                       % (2n)^2 x m: vec of the real form of -A_kj
      dk = 2 * n;
    else
      Ck = Cre;
      Aim = sparse(n * n, m);
      AtY = Are;
      dk = n;
    end
    L = emptyLmi(dk, nb, nS);
    plus = cell(1, m); minus = cell(1, m);
    % A coefficient with one diagonal entry a (X(p, p) in an equality) is
    % the column sqrt(|a|) e_p, on the side of a's sign (for a Hermitian H
    % the two columns sqrt(|a|) e_p, sqrt(|a|) e_(n+p) of its real form);
    % the others are factored one by one.
    [r, j, a] = find(Are);
    cnt = accumarray(j(:), 1, [m 1]) + accumarray(reshape(find(any(Aim, 1)), [], 1), 1, [m 1]);
    one = cnt(j) == 1 & mod(r(:) - 1, n + 1) == 0;
    for t = find(one)'
      p = (r(t) - 1) / (n + 1) + 1;
      col = zeros(dk, dk / n);
      col(p + (0:dk / n - 1) * (n + dk)) = sqrt(abs(a(t)));
      if a(t) > 0
        plus{j(t)} = col; minus{j(t)} = zeros(dk, 0);
      else
        plus{j(t)} = zeros(dk, 0); minus{j(t)} = col;
      end
    end
    done = false(m, 1);
    done(j(one)) = true;
    for jj = find(~done)'
      [plus{jj}, minus{jj}] = ox_builder_factor(reshape(AtY(:, jj), dk, dk));
    end
    L.scalarCounts(1:m, 1) = cellfun(@(u) size(u, 2), plus(:));
    L.scalarCounts(1:m, 2) = cellfun(@(u) size(u, 2), minus(:));
    L.scalarPlusColumns = [zeros(dk, 0), plus{:}];
    L.scalarMinusColumns = [zeros(dk, 0), minus{:}];
    L.scalarColumns = [L.scalarPlusColumns, L.scalarMinusColumns];
    L.scalarColumnsT = L.scalarColumns';
    L.constTerm = (Ck + Ck') / 2;
    L.At = [sparse(dk * dk, zStart(end)), AtY, sparse(dk * dk, nlo + nup)];
    T.lmi{k} = L;
    skewAt = -1;
    if vk > 0
      skewAt = lay.start(vk);
    end
    back.X{k} = struct('at', lay.start(v), 'skewAt', skewAt, 'n', n, 'lmi', pf.lmi(k), 'herm', pf.herm(k), ...
                       'C', L.constTerm, 'AtY', AtY);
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
  % The only Hermitian bounds the dual is formed with are the primal-form
  % variables' H >= 0, which are now T's LMIs.
  T.floor = prob.floor([]);
  T.ceil = prob.ceil([]);
  T.name = prob.name;

  back.form = 'dual';
  back.N = lay.N;
  back.wIdx = wIdx;
  back.nLmi = numel(P.lmis);
  back.nHerm = numel(P.herm);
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

function D = skewMap(n)
% vec(V) = D * packed(V) for a skew V (strictly lower triangle, column by
% column; V(q, p) = -V(p, q)).
  [p, q] = find(tril(true(n), -1));
  t = (1:numel(p))';
  D = sparse([p + (q - 1) * n; q + (p - 1) * n], [t; t], [ones(numel(p), 1); -ones(numel(p), 1)], n * n, numel(p));
end

function [Pre, Pim] = realFormMap(n)
% vec([R, -I; I, R]) = Pre * vec(R) + Pim * vec(I) for n x n R, I: the
% real form of R + iI, of order 2n.
  [p, q] = ndgrid(1:n, 1:n);
  p = p(:); q = q(:);
  at = @(a, b) (p + a * n) + (q + b * n - 1) * (2 * n);
  e = (1:n * n)';
  Pre = sparse([at(0, 0); at(1, 1)], [e; e], 1, 4 * n * n, n * n);
  Pim = sparse([at(1, 0); at(0, 1)], [e; e], [ones(n * n, 1); -ones(n * n, 1)], 4 * n * n, n * n);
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
