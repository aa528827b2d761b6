% Primal-form matrix variables: problems solved through their dual
% (ox_compile's form 'auto' or 'dual') against the same problems solved as
% written and against dual-form twins written by hand (values, X, the
% multipliers, the LMI duals, statuses including infeasible and unbounded,
% mixed problems), the choice of form, and a table of bad calls; the same
% for Hermitian H >= 0 (complex max-cut, smallest eigenvalue, mixed),
% checked also as solutions of P as written, and which H are found.
1;  % a script: the helpers below are defined before they are used
function A = lmiAt(prob, s, x)
% The compiled LMI s at x, from oxcore.
  l = prob.layout;
  ns = sum(l(5:4 + l(1)) .* (l(5:4 + l(1)) + 1) / 2);
  nk = sum(l(5 + l(1):4 + l(1) + l(2)) .* (l(5 + l(1):4 + l(1) + l(2)) - 1) / 2);
  r = l(5 + l(1) + l(2):4 + l(1) + l(2) + l(3)); c = l(5 + l(1) + l(2) + l(3):end);
  nr = sum(r .* c);
  v = {x(1:ns), x(ns + (1:nk)), x(ns + nk + (1:nr)), x(ns + nk + nr + 1:end)};
  A = oxcore(l, s.symCounts, s.symPlusFactors, s.symMinusFactors, s.symPairLeft, s.symPairRight, v{1}, ...
             s.skewCounts, s.skewPairLeft, s.skewPairRight, v{2}, s.rectCounts, s.rectPairLeft, s.rectPairRight, ...
             v{3}, s.scalarCounts, s.scalarPlusColumns, s.scalarMinusColumns, v{4}, s.scalarColumns, ...
             s.scalarColumnsT, s.constTerm, [1 0]);
end

function Q = floorAt(prob, f, x)
% The real form [X -Y; Y X] of the Hermitian pair of prob.floor(f) at x,
% less that of its bound L.
  l = prob.layout;
  so = l(5:4 + l(1));
  ko = l(5 + l(1):4 + l(1) + l(2));
  s = prob.floor(f);
  n = so(s.symIndex);
  a = sum(so(1:s.symIndex - 1) .* (so(1:s.symIndex - 1) + 1) / 2);
  b = sum(so .* (so + 1) / 2) + sum(ko(1:s.skewIndex - 1) .* (ko(1:s.skewIndex - 1) - 1) / 2);
  X = zeros(n); X(tril(true(n))) = x(a + (1:n * (n + 1) / 2)); X = X + tril(X, -1)';
  Y = zeros(n); Y(tril(true(n), -1)) = x(b + (1:n * (n - 1) / 2)); Y = Y - Y';
  Li = s.Lskew.';
  Q = [X - s.Lsym, -(Y - Li); Y - Li, X - s.Lsym];
end

function r = writtenKkt(prob, x, Z, y, zlo, zup, status)
% How well x and the duals (Z in the solver's order: the LMI blocks, the
% floors, the LP vector) solve the compiled problem prob as written, from
% oxcore's LMIs at x and at unit vectors. status 'solved': r.pres, r.dres
% (absolute), r.gap (relative), r.cone (the least eigenvalue of every
% A(x) and Z); 'unbounded': x a direction (r.cost = c'x, r.pres = |Ex|,
% r.cone of A(x) - A(0)); 'infeasible': Z, y a certificate (r.dres =
% |A'(Z) + E'y|, r.cost = <A0, Z> - f'y, r.cone of Z).
  N = numel(prob.c);
  nl = numel(prob.lmi);
  nf = numel(prob.floor);
  solved = strcmp(status, 'solved');
  adj = zeros(N, 1);
  cone = Inf;
  const = -prob.f' * y;
  I = eye(N);
  parts = [num2cell(1:nl), num2cell(-(1:nf))];
  for q = 1:numel(parts)
    b = parts{q};
    if b > 0
      at = @(v) lmiAt(prob, prob.lmi{b}, v);
      W = Z{b};
    else
      at = @(v) floorAt(prob, -b, v);
      W = Z{nl - b};
    end
    A0 = at(zeros(N, 1));
    for i = 1:N
      adj(i) = adj(i) + sum(sum((at(I(:, i)) - A0) .* W));
    end
    const = const + sum(sum(A0 .* W));
    switch status
      case 'solved'
        cone = min([cone; eig(at(x)); eig(W)]);
      case 'unbounded'
        cone = min([cone; eig(at(x) - A0)]);
      otherwise
        cone = min([cone; eig(W)]);
    end
  end
  ns = numel(zlo);
  sc = N - ns + (1:ns);
  lo = prob.lo(:); up = prob.up(:);
  bz = zeros(N, 1);
  bz(sc) = zlo - zup;
  fl = isfinite(lo); fu = isfinite(up);
  switch status
    case 'solved'
      r.pres = norm(prob.E * x - prob.f);
      r.dres = norm(prob.c - adj - prob.E' * y - bz);
      dualValue = -const + sum(lo(fl) .* zlo(fl)) - sum(up(fu) .* zup(fu));
      r.gap = abs(prob.c' * x - dualValue) / (1 + abs(prob.c' * x));
      r.cone = min([cone; zlo; zup; x(sc(fl)) - lo(fl); up(fu) - x(sc(fu))]);
    case 'unbounded'
      r.cost = prob.c' * x;
      r.pres = norm(prob.E * x);
      r.cone = cone;
    otherwise
      r.dres = norm(adj + prob.E' * y + bz);
      r.cost = const - sum(lo(fl) .* zlo(fl)) + sum(up(fu) .* zup(fu));
      r.cone = min([cone; zlo; zup]);
  end
end

function [P, names, want] = hermCase(k)
% The Hermitian primal-form problems of the table below, the named
% constraints whose duals they compare, and the known answer where there
% is one (want.value, want.y of the first equality, want.vars).
  herm = @(M) (M + M') / 2;
  rand('seed', 10 + k); randn('seed', 10 + k);
  want = struct();
  switch k
    case {1, 2}
      % Complex max-cut: maximise <C, H> over H >= 0 with diag(H) = 1, C
      % the Laplacian of a graph with complex unit weights, over 4.
      n = 8;
      A = triu(rand(n) < 0.5, 1) .* exp(2i * pi * rand(n));
      A = A + A';
      C = (diag(sum(abs(A))) - A) / 4;
      P = ox_var(ox_problem(), 'H', 'hermitian', n);
      if k == 1
        P = ox_bound(P, 'H', '>=', zeros(n), 'name', 'pos');
      else
        P = ox_lmi(P, 'pos', zeros(n));
        P = ox_term(P, 'pos', 'H', eye(n));
      end
      P = ox_equal(P, 'H', 'diag', 1, 'name', 'unit');
      P = ox_cost(P, 'H', -C);
      names = {'pos', 'unit'};
    case 3
      % The smallest eigenvalue of M: min <M, H>, trace(H) = 1, written
      % as -H <= 0.
      n = 5;
      P = ox_var(ox_problem(), 'H', 'hermitian', n);
      P = ox_lmi(P, 'pos', zeros(n), '<=');
      P = ox_term(P, 'pos', '-H', eye(n));
      P = ox_equal(P, 'H', 'trace', 1, 'name', 'tr');
      M = herm(randn(n) + 1i * randn(n));
      P = ox_cost(P, 'H', M);
      names = {'pos', 'tr'};
      want = leastEig(M);
    case 4
      % The same with the parts declared apart: X symmetric, Y skew, the
      % Hermitian bound {X, Y} >= 0, cost <Re M, X> + <Im M, Y>.
      n = 4;
      M = herm(randn(n) + 1i * randn(n));
      P = ox_var(ox_problem(), 'X', 'symmetric', n);
      P = ox_var(P, 'Y', 'skew', n);
      P = ox_bound(P, {'X', 'Y'}, '>=', zeros(n), 'name', 'pos');
      P = ox_equal(P, 'X', 'trace', 1, 'name', 'tr');
      P = ox_cost(P, 'X', real(M));
      P = ox_cost(P, 'Y', imag(M));
      names = {'pos', 'tr'};
      want = leastEig(M);
      want.vars = struct('X', real(want.vars.H), 'Y', imag(want.vars.H));
    case 5
      % Order 1 (no imaginary part): min 3 h + t, h = 2 - t, 0 < t < 1.
      P = ox_var(ox_problem(), 'h', 'hermitian', 1);
      P = ox_var(P, 't', 'scalar');
      P = ox_bound(P, 'h', '>=', 0, 'name', 'pos');
      P = ox_equal(P, 'h', 1, 't', 1, 2, 'name', 'sum');
      P = ox_bound(P, 't', 0, 1, 'name', 'box');
      P = ox_cost(P, 'h', 3);
      P = ox_cost(P, 't', 1);
      names = {'pos', 'sum', 'box'};
      want = struct('value', 4, 'y', 3, 'vars', struct('h', 1, 't', 1));
    case 6
      % Mixed: H (Hermitian, its LMI H >= 0) and a 'psd' X coupled to a
      % rect R, a symmetric W, scalars t and a Hermitian G in LMIs of
      % their own (one complex):
      %   minimise <C, H> + <D, X> + t1 + 2 t2 + trace(W) + <Cg, G>
      %   subject to trace(H) = 2, <A1, H> + t1 = a, diag(X) = 1,
      %              <A2, H> + <B, X> + sum(R(:)) = b, <B2, X> - t2 = c,
      %              [I R; R' t1 I] >= 0, W - t2 I >= 0, -10 < t < 10,
      %              G - t1 I >= Bg' Bg (complex, order 2),
      % A1, A2 complex Hermitian, the right-hand sides those of a point
      % inside.
      n = 5; nx = 4;
      C = herm(randn(n) + 1i * randn(n)); A1 = herm(randn(n) + 1i * randn(n));
      A2 = herm(randn(n) + 1i * randn(n));
      D = herm(randn(nx)); B = herm(randn(nx)); B2 = herm(randn(nx));
      H0 = 2 * eye(n) / n; X0 = eye(nx); R0 = 0.1 * ones(2); t0 = [1; 0.5];
      P = ox_problem();
      P = ox_var(P, 'R', 'rect', [2 2]);
      P = ox_var(P, 'H', 'hermitian', n);
      P = ox_var(P, 't', 'scalar', 2);
      P = ox_var(P, 'X', 'psd', nx);
      P = ox_var(P, 'W', 'symmetric', 2);
      P = ox_lmi(P, 'Hpos', zeros(n));
      P = ox_term(P, 'Hpos', 'H', eye(n));
      P = ox_equal(P, 'H', 'trace', 2, 'name', 'tr');
      P = ox_equal(P, 'H', A1, 't', [1; 0], real(trace(A1 * H0)) + t0(1), 'name', 'a');
      P = ox_equal(P, 'X', 'diag', 1, 'name', 'unit');
      P = ox_equal(P, 'H', A2, 'X', B, 'R', ones(2), real(trace(A2 * H0)) + trace(B * X0) + sum(R0(:)), ...
                   'name', 'b');
      P = ox_equal(P, 'X', B2, 't', [0; -1], trace(B2 * X0) - t0(2), 'name', 'c');
      P = ox_lmi(P, 'norm', blkdiag(eye(2), zeros(2)));
      P = ox_term(P, 'norm', 'R', [eye(2), zeros(2)], [zeros(2), eye(2)]);
      P = ox_term(P, 'norm', {'t', 1}, blkdiag(zeros(2), eye(2)));
      P = ox_lmi(P, 'Wt', zeros(2));
      P = ox_term(P, 'Wt', 'W', eye(2));
      P = ox_term(P, 'Wt', {'-t', 2}, eye(2));
      P = ox_bound(P, 't', -10, 10, 'name', 'box');
      Bg = randn(2) + 1i * randn(2);
      P = ox_var(P, 'G', 'hermitian', 2);
      P = ox_lmi(P, 'Gc', -Bg' * Bg);
      P = ox_term(P, 'Gc', 'G', eye(2));
      P = ox_term(P, 'Gc', {'-t', 1}, eye(2));
      P = ox_cost(P, 'G', eye(2) + [0 1i; -1i 0] / 2);
      P = ox_cost(P, 'H', C);
      P = ox_cost(P, 'X', D);
      P = ox_cost(P, 't', [1; 2]);
      P = ox_cost(P, 'W', eye(2));
      names = {'Hpos', 'norm', 'Wt', 'Gc', 'tr', 'a', 'unit', 'b', 'c', 'box'};
  end
end

function want = leastEig(M)
% min <M, H> over H >= 0, trace(H) = 1: the least eigenvalue, H = u u'.
  [E, D] = eig(M);
  [lam, i] = min(real(diag(D)));
  want = struct('value', lam, 'y', lam, 'vars', struct('H', E(:, i) * E(:, i)'));
end

ok = true;
rand('seed', 3); randn('seed', 3);
sym = @(M) (M + M') / 2;
E = @(i, j, n) full(sparse([i j], [j i], [1 1] / 2, n, n));   % <E, X> = X(i, j)

% --- Max-cut relaxation, primal form: maximise <C, X>, X >= 0, diag(X) = 1.
n = 8;
A = triu(rand(n) < 0.5, 1); A = A + A';
C = (diag(sum(A)) - A) / 4;
P = ox_var(ox_problem(), 'X', 'psd', n);
for i = 1:n
  P = ox_equal(P, 'X', E(i, i, n), 1);
end
P = ox_cost(P, 'X', -C);
probD = ox_compile(P);
probW = ox_compile(P, 'written');
ok = ox_check(ok, isfield(probD, 'builder') && isequal(probD.layout, [0 0 0 n]), ...
              'max-cut: auto solves the dual (layout [0 0 0 %d], one scalar per equality)', n);
ok = ox_check(ok, isequal(probW.layout, [1 0 0 0 n]) && numel(probW.lmi) == 1, ...
              'max-cut as written: one symmetric block and its LMI X >= 0');
[xD, iD] = ox_sdp(probD);
[xW, iW] = ox_sdp(probW);
% The hand-written dual form: minimise sum(y) subject to Diag(y) - C >= 0.
F = [{sparse(C)}, arrayfun(@(i) sparse(i, i, 1, n, n), 1:n, 'UniformOutput', false)];
[yS, iS] = ox_sdp(ox_sdpa(ones(n, 1), F, n));
ok = ox_check(ok, strcmp(iD.status, 'solved') && strcmp(iW.status, 'solved') && strcmp(iS.status, 'solved') ...
              && strcmp(iD.form, 'dual') && strcmp(iW.form, 'written'), 'max-cut: all three solved; info.form');
ok = ox_check_close(ok, -iD.primal, iS.primal, 1e-8, 'max-cut: value through the dual = dual-form twin');
ok = ox_check_close(ok, -iW.primal, iS.primal, 1e-8, 'max-cut: value as written = dual-form twin');
ok = ox_check_close(ok, iD.primal, iD.dual, 1e-7, 'max-cut: primal and dual values agree, user''s sign');
XD = ox_value(P, xD, 'X'); XW = ox_value(P, xW, 'X');
ok = ox_check_close(ok, XD, XW, 1e-6, 'max-cut: X through the dual = X as written');
ok = ox_check_close(ok, XD, iS.Z{1}, 1e-6, 'max-cut: X = the dual matrix of the dual-form twin');
ok = ox_check_close(ok, diag(XD), ones(n, 1), 1e-7, 'max-cut: diag(X) = 1');
ok = ox_check(ok, min(eig(XD)) > -1e-7, 'max-cut: X >= 0 (min eig %.1e)', min(eig(XD)));
ok = ox_check_close(ok, iD.y, iW.y, 1e-6, 'max-cut: equality multipliers through the dual = as written');
ok = ox_check_close(ok, iD.y, -yS, 1e-6, 'max-cut: multipliers = minus the twin''s y');
ok = ox_check_close(ok, iD.Zpsd{1}, iW.Zpsd{1}, 1e-6, 'max-cut: dual matrix of X >= 0 through the dual = as written');
ok = ox_check_close(ok, iD.Zpsd{1}, -C - diag(iD.y), 1e-9, 'max-cut: dual matrix of X >= 0 = -C - Diag(y)');
ok = ox_check(ok, numel(iD.Z) == 1 && numel(iW.Z) == 1, 'max-cut: info.Z holds P''s LMIs (none) and the LP vector');
ok = ox_check_close(ok, iD.history(end, [2 3 6 7]), [iD.primal, iD.dual, iD.pres, iD.dres], 1e-12, ...
                    'max-cut: info.history in the user''s terms (its last row = primal, dual, pres, dres)');

% --- The same variable as a symmetric X with its LMI X >= 0 written out
% (ox_lmi + ox_term, and ox_bound's X >= 0): found at ox_compile.
for way = 1:2
  Q = ox_var(ox_problem(), 'X', 'symmetric', n);
  if way == 1
    Q = ox_lmi(Q, 'pos', zeros(n));
    Q = ox_term(Q, 'pos', 'X', eye(n));
    lmi = 'pos';
  else
    Q = ox_bound(Q, 'X', '>=', zeros(n));
    lmi = 'X >= bound';
  end
  for i = 1:n
    Q = ox_equal(Q, 'X', E(i, i, n), 1);
  end
  Q = ox_cost(Q, 'X', -C);
  pq = ox_compile(Q);
  [xq, iq] = ox_sdp(pq);
  [xw, iw] = ox_sdp(ox_compile(Q, 'written'));
  ok = ox_check(ok, isfield(pq, 'builder') && strcmp(iq.form, 'dual') && ~isfield(iw, 'form'), ...
                'symmetric X with %s: found primal-form, solved through the dual', lmi);
  ok = ox_check_close(ok, ox_value(Q, xq, 'X'), XW, 1e-6, '  %s: X = as written', lmi);
  ok = ox_check_close(ok, ox_dual(Q, iq, lmi), ox_dual(Q, iw, lmi), 1e-6, '  %s: ox_dual of X >= 0 = as written', lmi);
  ok = ox_check_close(ok, iq.y, iw.y, 1e-6, '  %s: multipliers = as written', lmi);
end
% Not primal-form: X >= 0 with a constant, X in a second LMI, a factor 2I.
notPf = {
  @(Q) ox_term(ox_lmi(Q, 'pos', -eye(n)), 'pos', 'X', eye(n)),                                 'X - I >= 0'
  @(Q) ox_term(ox_lmi(ox_term(ox_lmi(Q, 'pos', zeros(n)), 'pos', 'X', eye(n)), 'two', eye(n)), ...
               'two', '-X', eye(n)),                                                          'X in a second LMI'
  @(Q) ox_term(ox_lmi(Q, 'pos', zeros(n)), 'pos', 'X', 2 * eye(n)),                            'factor 2I'
};
for k = 1:size(notPf, 1)
  Q = notPf{k, 1}(ox_var(ox_problem(), 'X', 'symmetric', n));
  Q = ox_equal(Q, 'X', eye(n), 1);
  ok = ox_check(ok, ~isfield(ox_compile(Q), 'builder'), 'not primal-form (%s): solved as written', notPf{k, 2});
end

% --- A mixed problem: a primal-form X coupled through equalities and the
% cost with a scalar t (matrix coefficient, bounds), a symmetric W and a
% rect R in LMIs:
%   minimise <C, X> + 2 t + trace(W) + s
%   subject to trace(X) = 1, <A1, X> - t = 0, sum(R(:)) - <A2, X> = 0.3,
%              W - t I >= 0 (order 2), [I R; R' s I] >= 0 (order 5),
%              t M + 3 I >= 0 (M indefinite), -10 < t, s < 100.
n = 6;
Cx = sym(randn(n)); A1 = sym(randn(n)); A2 = sym(randn(n));
M = sym(randn(3));
P = ox_problem();
P = ox_var(P, 'R', 'rect', [2 3]);
P = ox_var(P, 'X', 'psd', n);
P = ox_var(P, 's', 'scalar');
P = ox_var(P, 'W', 'symmetric', 2);
P = ox_var(P, 't', 'scalar');
P = ox_equal(P, 'X', eye(n), 1);
P = ox_equal(P, 'X', A1, 't', -1, 0);
P = ox_equal(P, 'R', ones(2, 3), 'X', -A2, 0.3);
P = ox_lmi(P, 'W >= tI', zeros(2));
P = ox_term(P, 'W >= tI', 'W', eye(2));
P = ox_term(P, 'W >= tI', '-t', eye(2));
P = ox_lmi(P, 'norm', blkdiag(eye(2), zeros(3)));
P = ox_term(P, 'norm', 'R', [eye(2), zeros(2, 3)], [zeros(3, 2), eye(3)]);
P = ox_term(P, 'norm', 's', blkdiag(zeros(2), eye(3)), []);
P = ox_lmi(P, 'indef', 3 * eye(3));
P = ox_term(P, 'indef', 't', M);
P = ox_cost(P, 'X', Cx);
P = ox_cost(P, 't', 2);
P = ox_cost(P, 'W', eye(2));
P = ox_cost(P, 's', 1);
P = ox_bound(P, 't', -10, Inf);
P = ox_bound(P, 's', -Inf, 100);
probA = ox_compile(P);
probD = ox_compile(P, 'dual');
ok = ox_check(ok, strcmp(probA.builder.form, 'written'), ...
              'mixed: auto keeps it as written (dual adds 3 + 15 + 6 + 2 = 26 > 21)');
[xD, iD] = ox_sdp(probD);
[xW, iW] = ox_sdp(probA);
ok = ox_check(ok, strcmp(iD.status, 'solved') && strcmp(iW.status, 'solved'), 'mixed: both forms solved (%s, %s)', ...
              iD.status, iW.status);
ok = ox_check_close(ok, [iD.primal, iD.dual], [iW.primal, iW.dual], 1e-7, 'mixed: primal and dual values agree');
SD = ox_value(P, xD); SW = ox_value(P, xW);
for v = {'X', 'W', 'R', 's', 't'}
  ok = ox_check_close(ok, SD.(v{1}), SW.(v{1}), 1e-5, 'mixed: %s through the dual = as written', v{1});
end
ok = ox_check_close(ok, iD.y, iW.y, 1e-5, 'mixed: equality multipliers');
for L = {'W >= tI', 'norm', 'indef'}
  ok = ox_check_close(ok, ox_dual(P, iD, L{1}), ox_dual(P, iW, L{1}), 1e-5, 'mixed: ox_dual "%s"', L{1});
end
ok = ox_check_close(ok, iD.Zpsd{1}, iW.Zpsd{1}, 1e-5, 'mixed: dual matrix of X >= 0');
ok = ox_check_close(ok, [iD.zlo; iD.zup], [iW.zlo; iW.zup], 1e-6, 'mixed: duals of the scalar bounds');
ok = ox_check(ok, numel(iD.Z) == 4 && numel(iW.Z) == 4, 'mixed: info.Z of P''s three LMIs and the LP vector');

% --- The dual's equalities against the LMIs as written, for every kind of
% term: for any w and any Z_b, sum_b <A_b(w) - A_b(0), Z_b> = w' E_Z z,
% E_Z the columns of the dual's Z_b in its equalities (E_w' y aside), z
% the packed Z_b; and the dual's cost on z is sum_b <A_b(0), Z_b>.
P = ox_problem();
P = ox_var(P, 'X', 'psd', 3);
P = ox_var(P, 'S', 'symmetric', 3);
P = ox_var(P, 'K', 'skew', 3);
P = ox_var(P, 'R', 'rect', [2 3]);
P = ox_var(P, 'y', 'scalar', 2);
d1 = 4; d2 = 3;
P = ox_lmi(P, 'one', sym(randn(d1)));
P = ox_term(P, 'one', 'S', randn(3, d1));
P = ox_term(P, 'one', '-S', randn(3, d1));
P = ox_term(P, 'one', 'S', randn(3, d1), randn(3, d1));
P = ox_term(P, 'one', 'K', randn(3, d1), randn(3, d1));
P = ox_term(P, 'one', 'R', randn(2, d1), randn(3, d1));
P = ox_term(P, 'one', {'y', 1}, sym(randn(d1)));
P = ox_lmi(P, 'two', sym(randn(d2)), '<=');
P = ox_term(P, 'two', '-K', randn(3, d2), randn(3, d2));
P = ox_term(P, 'two', 'R', randn(2, d2), randn(3, d2));
P = ox_term(P, 'two', {'-y', 2}, randn(d2, 2), randn(d2, 1));
P = ox_term(P, 'two', 'S', randn(3, d2));
P = ox_equal(P, 'X', sym(randn(3)), 'S', randn(3), 'y', [1; 2], 1);
P = ox_bound(P, 'y', -1, 3);
pd = ox_compile(P, 'dual');
pw = ox_compile(P, 'written');
bk = pd.builder;
w = randn(numel(bk.wIdx), 1);
xw = zeros(numel(pw.c), 1); xw(bk.wIdx) = w;
lhs = 0; cz = 0; z = zeros(bk.zAt(end) + bk.zOrder(end) * (bk.zOrder(end) + 1) / 2, 1);
for t = 1:2
  dd = bk.zOrder(t);
  Zb = sym(randn(dd));
  z(bk.zAt(t) + (1:dd * (dd + 1) / 2)) = Zb(tril(true(dd)));
  s = pw.lmi{bk.zLmi(t)};
  lhs = lhs + sum(sum((lmiAt(pw, s, xw) - s.constTerm) .* Zb));
  cz = cz + sum(sum(s.constTerm .* Zb));
end
ok = ox_check_close(ok, w' * (pd.E(:, 1:numel(z)) * z), lhs, 1e-12, ...
                    'dual''s equalities = the written LMIs, every term kind (symmetric, skew, rect, scalar)');
ok = ox_check_close(ok, pd.c(1:numel(z))' * z, cz, 1e-12, 'dual''s cost on Z_b = <A_b(0), Z_b>');
ok = ox_check(ok, isequal(pd.layout, [2 0 0 1 + 2 + 2, d1 d2]) && isequal(pd.lo(:)', [-Inf 0 0 0 0]), ...
              'dual''s variables: Z of orders %d, %d; y; two bound multipliers for -1 < y < 3', d1, d2);

% --- Infeasible and unbounded: the dual's statuses map back, and the
% certificates hold for P as written.
% Infeasible: trace(X) = -1 with X >= 0.  Unbounded: X(1,1) = 1, minimise
% -X(2,2) - X(1,2) (direction e2 e2').  Mixed infeasible: trace(X) + t = 1 with t >= 2 (an
% LMI of order 1).  Mixed unbounded: trace(X) = t, minimise -t, t >= 0.
% No equality: minimise <diag([1 -1 2]), X>, unbounded.
n = 3;
cases = {'infeasible', 'unbounded', 'infeasible', 'unbounded', 'unbounded'};
for k = 1:5
  P = ox_var(ox_problem(), 'X', 'psd', n);
  switch k
    case 1
      P = ox_equal(P, 'X', eye(n), -1);
    case 2
      P = ox_equal(P, 'X', E(1, 1, n), 1);
      P = ox_cost(P, 'X', -E(2, 2, n) - E(1, 2, n));
    case 3
      P = ox_var(P, 't', 'scalar');
      P = ox_equal(P, 'X', eye(n), 't', 1, 1);
      P = ox_lmi(P, 't >= 2', -2);
      P = ox_term(P, 't >= 2', 't', 1);
    case 4
      P = ox_var(P, 't', 'scalar');
      P = ox_equal(P, 'X', eye(n), 't', -1, 0);
      P = ox_lmi(P, 't >= 0', 0);
      P = ox_term(P, 't >= 0', 't', 1);
      P = ox_cost(P, 't', -1);
    case 5
      P = ox_cost(P, 'X', diag([1 -1 2]));
  end
  pd = ox_compile(P, 'dual');
  pw = ox_compile(P, 'written');
  [xd, id] = ox_sdp(pd);
  [xw, iw] = ox_sdp(pw);
  ok = ox_check(ok, strcmp(id.status, cases{k}) && strcmp(iw.status, cases{k}), ...
                'status case %d: %s through the dual, %s as written (expected %s)', k, id.status, iw.status, cases{k});
  ok = ox_check(ok, isequal([id.primal, id.dual], [iw.primal, iw.dual]), ...
                '  case %d: primal and dual values %g, %g as written', k, id.primal, id.dual);
  % The certificate against P as written (pw without the map): unbounded,
  % c'x = -1, E x = 0, every LMI's A(x) - A(0) >= 0 and X >= 0;
  % infeasible, Z >= 0, A'(Z) + E'y = 0, <A0, Z> - f'y = -1.
  if strcmp(cases{k}, 'unbounded')
    X = ox_value(P, xd, 'X');
    rec = cellfun(@(s) min(eig(lmiAt(pw, s, xd) - s.constTerm)), pw.lmi);   % the LMIs of P and X >= 0
    ok = ox_check(ok, abs(pw.c' * xd + 1) < 1e-7 && norm(pw.E * xd) < 1e-7 && min(eig(X)) > -1e-7 ...
                  && all(rec > -1e-7), ...
                  '  case %d: x is a direction of P (c''x = %.3g, |Ex| = %.1e)', k, pw.c' * xd, norm(pw.E * xd));
  else
    Zs = [id.Z(1:end - 1), id.Zpsd];
    res = -pw.c;                               % A'(Z) + E'y, from the compiled LMIs of P as written
    lin = zeros(numel(pw.c), 1); const = -pw.f' * id.y;
    for b = 1:numel(pw.lmi)
      s = pw.lmi{b};
      d = size(s.constTerm, 1);
      for i = 1:numel(pw.c)
        e = zeros(numel(pw.c), 1); e(i) = 1;
        lin(i) = lin(i) + sum(sum((lmiAt(pw, s, e) - s.constTerm) .* Zs{b}));
      end
      const = const + sum(sum(s.constTerm .* Zs{b}));
    end
    lin = lin + pw.E' * id.y;
    psdOk = all(cellfun(@(Z) min(eig(Z)), Zs) > -1e-7);
    ok = ox_check(ok, norm(lin) < 1e-6 && abs(const + 1) < 1e-6 && psdOk, ...
                  '  case %d: info.Z, info.y certify P infeasible (|A''Z + E''y| = %.1e, <A0,Z> - f''y = %.3g)', ...
                  k, norm(lin), const);
  end
end

% A 'psd' variable in nothing but its X >= 0 beside a scalar problem
% (the dual has no equality multipliers; X is any X >= 0): minimise t, t >= 1.
P = ox_var(ox_problem(), 'X', 'psd', 2);
P = ox_var(P, 't', 'scalar');
P = ox_lmi(P, 'L', -1);
P = ox_term(P, 'L', 't', 1);
P = ox_cost(P, 't', 1);
[x, info] = ox_sdp(ox_compile(P, 'dual'));
ok = ox_check(ok, strcmp(info.status, 'solved') && abs(ox_value(P, x, 't') - 1) < 1e-7 && isempty(info.y) ...
              && min(eig(ox_value(P, x, 'X'))) > -1e-9, 'an unused psd variable through the dual: t = 1, X >= 0');

% --- The choice: a small X beside a large LMI stays as written; a large
% X beside a small LMI goes to the dual.
P = ox_var(ox_problem(), 'X', 'psd', 3);
P = ox_var(P, 't', 'scalar');
P = ox_equal(P, 'X', eye(3), 't', 1, 2);
P = ox_lmi(P, 'big', eye(10));
P = ox_term(P, 'big', 't', eye(10));
ok = ox_check(ok, ~isfield(ox_compile(P), 'builder') || strcmp(ox_compile(P).builder.form, 'written'), ...
              'choice: X of order 3 (6 entries) beside an LMI of order 10 (55): as written');
P = ox_var(ox_problem(), 'X', 'psd', 12);
P = ox_var(P, 't', 'scalar');
P = ox_equal(P, 'X', eye(12), 't', 1, 2);
P = ox_lmi(P, 'small', eye(2));
P = ox_term(P, 'small', 't', eye(2));
ok = ox_check(ok, strcmp(ox_compile(P).builder.form, 'dual'), ...
              'choice: X of order 12 (78 entries) beside an LMI of order 2 (3): the dual');

% --- Hermitian primal-form variables: H >= 0 (as the bound H >= 0, an
% LMI of the one term H with factor I, or the bound {X, Y} >= 0 of parts
% declared apart) in equalities and the cost, solved through the dual LMI
% C - sum_j y_j A_j >= 0 in its real form of order 2n, against the same
% problem as written. Tight: the values, and x with every dual of the
% answer mapped back checked against P as written (residuals, gap, cones
% from oxcore at x and at unit vectors). Loose (2e-3): the variables and
% duals against the written twin's, since these optima are determined only
% to about 1e-4 by two solves at tol 1e-8 in either form (measured:
% written against written at tol 1e-12, H within 6e-4 at tol 1e-8).
% Column 3: the form ox_compile is given ('auto' must pick the dual).
hermCases = {
  'complex max-cut, ox_bound(H >= 0)', 8, 'auto'
  'complex max-cut, LMI H >= 0', 8, 'auto'
  'smallest eigenvalue, LMI -H <= 0', 5, 'auto'
  'smallest eigenvalue, {X, Y} >= 0 declared apart', 4, 'auto'
  'order 1, beside a bounded scalar (auto: written)', 1, 'dual'
  'mixed: H and a psd X beside R, W, t, G in LMIs', 5, 'auto'
};
for k = 1:size(hermCases, 1)
  [P, cnames, want] = hermCase(k);
  what = hermCases{k, 1};
  n = hermCases{k, 2};
  pd = ox_compile(P, hermCases{k, 3});
  pw = ox_compile(P, 'written');
  ok = ox_check(ok, isfield(pd, 'builder') && strcmp(pd.builder.form, 'dual') && isempty(pd.floor) ...
                && size(pd.lmi{1}.constTerm, 1) == 2 * n && pd.layout(2) == 0, ...
                '%s: form %s solves the dual, H''s LMI of order 2n = %d', what, hermCases{k, 3}, 2 * n);
  ok = ox_check(ok, (~isfield(pw, 'builder') || strcmp(pw.builder.form, 'written')) ...
                && numel(pw.floor) == numel(P.herm) && numel(pw.lmi) >= numel(P.lmis), ...
                '  ''written'' keeps H, its bound or LMI as written');
  [xd, id] = ox_sdp(pd);
  [xw, iw] = ox_sdp(pw);
  ok = ox_check(ok, strcmp(id.status, 'solved') && strcmp(iw.status, 'solved') && strcmp(id.form, 'dual'), ...
                '  solved both ways (%s, %s), info.form ''dual''', id.status, iw.status);
  ok = ox_check_close(ok, id.primal, iw.primal, 1e-7, '  value through the dual = as written');
  ok = ox_check_close(ok, id.dual, id.primal, 1e-7, '  primal and dual values agree (user''s sign)');
  nL = numel(P.lmis);
  psdW = {};
  if isfield(iw, 'Zpsd')
    psdW = iw.Zpsd;                   % only where P has 'psd' variables
  end
  ok = ox_check(ok, numel(id.Z) == numel(iw.Z) && numel(id.Zpsd) == numel(psdW), ...
                '  info.Z: P''s LMIs, Hermitian bounds, LP vector; Zpsd as written');
  Zs = [id.Z(1:nL), id.Zpsd, id.Z(nL + 1:end)];
  r = writtenKkt(pw, xd, Zs, id.y, id.zlo, id.zup, 'solved');
  ok = ox_check(ok, r.pres < 1e-7 && r.dres < 1e-6 && r.gap < 1e-7 && r.cone > -1e-7 && abs(pw.c' * xd - id.primal) ...
                < 1e-9 * (1 + abs(id.primal)), ['  x, info.Z, y, zlo, zup solve P as written (|Ex - f| %.1e, ' ...
                'dual residual %.1e, gap %.1e, least eigenvalue %.1e)'], r.pres, r.dres, r.gap, r.cone);
  SD = ox_value(P, xd); SW = ox_value(P, xw);
  for v = fieldnames(SD)'
    ok = ox_check_close(ok, SD.(v{1}), SW.(v{1}), 2e-3, '  %s = as written', v{1});
  end
  ok = ox_check_close(ok, [id.y; id.zlo; id.zup], [iw.y; iw.zlo; iw.zup], 2e-3, '  y, zlo, zup = as written');
  for c = cnames
    ok = ox_check_close(ok, ox_dual(P, xd, id, c{1}), ox_dual(P, xw, iw, c{1}), 2e-3, '  ox_dual "%s" = as written', ...
                        c{1});
  end
  if isfield(want, 'value')
    ok = ox_check_close(ok, [id.primal, id.y(1)], [want.value, want.y], 1e-7, ...
                        '  the known value %.6g and multiplier %.6g of the first equality', want.value, want.y);
    for v = fieldnames(want.vars)'
      ok = ox_check_close(ok, SD.(v{1}), want.vars.(v{1}), 1e-5, '  %s = the known answer', v{1});
    end
  else
    H = ox_value(P, xd, 'H');
    ok = ox_check(ok, ~isreal(H) && any(abs(imag(H(:))) > 0.05), '  H is complex');
  end
end

% Infeasible and unbounded Hermitian problems through the dual: the
% statuses map back, and the certificates hold for P as written.
% Infeasible: trace(H) = -1 with the bound H >= 0.  Unbounded: with the
% LMI H >= 0, H(1,1) = 1 and minimise -Re H(2,2) - Im H(2,1) (a direction
% is H = [0 0; 0 1] up to scale).
for k = 1:2
  n = 3;
  P = ox_var(ox_problem(), 'H', 'hermitian', n);
  if k == 1
    P = ox_bound(P, 'H', '>=', zeros(n));
    P = ox_equal(P, 'H', 'trace', -1);
    want = 'infeasible';
  else
    P = ox_lmi(P, 'pos', zeros(n));
    P = ox_term(P, 'pos', 'H', eye(n));
    P = ox_equal(P, 'H', E(1, 1, n), 1);
    P = ox_cost(P, 'H', -E(2, 2, n) - 1i * [0 0 0; 1 0 0; 0 0 0]);
    want = 'unbounded';
  end
  pd = ox_compile(P, 'dual');
  pw = ox_compile(P, 'written');
  [xd, id] = ox_sdp(pd);
  [xw, iw] = ox_sdp(pw);
  ok = ox_check(ok, strcmp(id.status, want) && strcmp(iw.status, want), ...
                'Hermitian %s: %s through the dual, %s as written', want, id.status, iw.status);
  r = writtenKkt(pw, xd, id.Z, id.y, id.zlo, id.zup, want);
  if k == 1
    ok = ox_check(ok, r.dres < 1e-7 && abs(r.cost + 1) < 1e-7 && r.cone > -1e-9, ['  info.Z, y certify P ' ...
                  'infeasible (|A''Z + E''y| %.1e, <A0, Z> - f''y = %.3g, least eigenvalue %.1e)'], r.dres, r.cost, r.cone);
  else
    ok = ox_check(ok, abs(r.cost + 1) < 1e-7 && r.pres < 1e-7 && r.cone > -1e-7, ...
                  '  x is a direction of P (c''x = %.3g, |Ex| = %.1e, least eigenvalue %.1e)', r.cost, r.pres, r.cone);
  end
end

% Which Hermitian H are primal-form: those with their H >= 0 and no other
% constraint. Each row adds constraints to H (order 3, trace(H) = 1);
% column 2: whether ox_compile solves the dual.
n = 3;
hermForms = {
  @(Q) ox_bound(Q, 'H', '>=', zeros(n)),                                           true,  'the bound H >= 0'
  @(Q) ox_term(ox_lmi(Q, 'L', zeros(n), '<='), 'L', '-H', eye(n)),                 true,  'LMI -H <= 0'
  @(Q) ox_bound(Q, 'H', '>=', eye(n)),                                             false, 'the bound H >= I'
  @(Q) ox_bound(Q, 'H', '<=', zeros(n)),                                           false, 'the bound H <= 0'
  @(Q) ox_term(ox_lmi(Q, 'L', zeros(n)), 'L', '-H', eye(n)),                       false, 'LMI -H >= 0'
  @(Q) ox_term(ox_lmi(Q, 'L', eye(n)), 'L', 'H', eye(n)),                          false, 'LMI H + I >= 0'
  @(Q) ox_term(ox_lmi(Q, 'L', zeros(n)), 'L', 'H', 2 * eye(n)),                    false, 'LMI of factor 2I'
  @(Q) ox_term(ox_term(ox_lmi(Q, 'L', zeros(n)), 'L', 'H', eye(n)), 'L', 'H', eye(n)), false, 'LMI H + H >= 0'
  @(Q) ox_bound(ox_term(ox_lmi(Q, 'L', zeros(n)), 'L', 'H', eye(n)), 'H', '>=', zeros(n)), false, ...
                                                                                          'the LMI and the bound'
  @(Q) ox_bound(ox_bound(Q, 'H', '>=', zeros(n)), 'H', '<=', eye(n)),              false, 'H >= 0 and H <= I'
  @(Q) ox_term(ox_lmi(ox_bound(Q, 'H', '>=', zeros(n)), 'L', -eye(2)), 'L', 'H', [eye(2); 0 0]), false, ...
                                                                                          'H >= 0 and another LMI'
  @(Q) ox_bound(ox_bound(ox_var(Q, 'G', 'hermitian', 2), 'G', '<=', eye(2)), 'H', '>=', zeros(n)), false, ...
                                                                                   'H >= 0 beside the bound G <= I'
};
for k = 1:size(hermForms, 1)
  Q = ox_equal(ox_var(ox_problem(), 'H', 'hermitian', n), 'H', 'trace', 1);
  Q = hermForms{k, 1}(Q);
  pq = ox_compile(Q);
  how = {'as written', 'through the dual'};
  ok = ox_check(ok, isfield(pq, 'builder') == hermForms{k, 2}, '%s: %s', hermForms{k, 3}, how{1 + hermForms{k, 2}});
end

% --- Bad calls.
Q0 = ox_var(ox_problem(), 'X', 'psd', 2);
Q0 = ox_var(Q0, 'S', 'symmetric', 2);
Q0 = ox_var(Q0, 'Y', 'skew', 2);
Q0 = ox_lmi(Q0, 'L', zeros(2));
Q1 = ox_bound(ox_term(Q0, 'L', 'S', eye(2)), {'S', 'Y'}, '<=', eye(2));
bad = {
  @() ox_var(Q0, 'V', 'psd', 0),                 'ox_var:badSize',       'psd of order 0'
  @() ox_var(Q0, 'V', 'psd', [2 2]),             'ox_var:badSize',       'psd with two sizes'
  @() ox_var(Q0, 'V', 'psd'),                    'ox_var:badSize',       'psd without a size'
  @() ox_term(Q0, 'L', 'X', eye(2)),             'ox_term:psdInLmi',     'psd variable in an LMI term'
  @() ox_term(Q0, 'L', '-X', eye(2), eye(2)),    'ox_term:psdInLmi',     'psd variable in a pair term'
  @() ox_bound(Q0, 'X', '>=', eye(2)),           'ox_bound:badKind',     'a bound on a psd variable'
  @() ox_bound(Q0, {'X', 'Y'}, '>=', eye(2)),    'ox_bound:badKind',     'a Hermitian bound on a psd variable'
  @() ox_cost(Q0, 'X', ones(3)),                 'ox_cost:badSize',      'psd cost of the wrong size'
  @() ox_equal(Q0, 'X', [1 NaN; 0 1], 1),        'ox_equal:badSize',     'NaN in a psd coefficient'
  @() ox_compile(Q0, 'primal'),                  'ox_compile:badForm',   'unknown form'
  @() ox_compile(Q0, 1),                         'ox_compile:badForm',   'form not text'
  @() ox_compile(ox_term(ox_var(ox_lmi(ox_problem(), 'L', 1), 't', 'scalar'), 'L', 't', 1), 'dual'), ...
                                                 'ox_compile:badForm',   'dual without a primal-form variable'
  @() ox_compile(Q1, 'dual'),                    'ox_compile:badForm',   'dual with a Hermitian bound'
  @() ox_compile(ox_bound(ox_bound(ox_var(ox_problem(), 'H', 'hermitian', 2), 'H', '>=', zeros(2)), 'H', '<=', ...
                 eye(2)), 'dual'),               'ox_compile:badForm',   'dual with H >= 0 and H <= I'
};
for k = 1:size(bad, 1)
  ok = ox_check_error(ok, bad{k, 1}, bad{k, 2}, bad{k, 3});
end
ox_finish(ok);
