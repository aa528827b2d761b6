% Matrix coefficients of scalar variables: ox_term(P, lmi, {'x', i}, M)
% with M symmetric of any sign. A table of structures (zero, diagonal, one
% off-diagonal pair, rank one of either sign, sparse low rank, dense
% indefinite, order 1, sparse input, rounding asymmetry) checked for the
% factors found (their number, U U' - W W' = M) and for the compiled LMI
% through oxcore; a problem solved with M against the same problem with
% hand-split factors; a table of bad calls.
ok = true;
randn('seed', 11);
sym = @(M) (M + M') / 2;
d = 5;
v = randn(d, 1); a = randn(d, 1); b = randn(d, 1);
S3 = zeros(d); S3([1 3 5], [1 3 5]) = a([1 3 5]) * a([1 3 5])' - b([1 3 5]) * b([1 3 5])';
D = sym(randn(d));
asym = D; asym(1, 2) = asym(1, 2) + 1e-15;
% M, columns expected [r s] (U: r, W: s; [] when only the total is fixed), what.
cases = {
  zeros(d),                                  [0 0],  'zero'
  diag([2 -3 0 1 0]),                        [2 1],  'diagonal of both signs'
  full(sparse([2 4], [4 2], -1.5, d, d)),    [1 1],  'one off-diagonal pair'
  v * v',                                    [1 0],  'rank one, positive'
  -3 * (v * v'),                             [0 1],  'rank one, negative'
  S3,                                        [1 1],  'rank two on 3 of 5 rows (eigendecomposition)'
  D,                                         [],     'dense indefinite'
  sparse(D),                                 [],     'dense indefinite, sparse input'
  asym,                                      [],     'asymmetric by 1e-15 (rounding)'
};
C0 = 4 * eye(d);
for k = 1:size(cases, 1)
  M = cases{k, 1};
  P = ox_var(ox_problem(), 'y', 'scalar', 2);
  P = ox_lmi(P, 'L', C0);
  P = ox_term(P, 'L', {'y', 2}, M);
  s = ox_compile(P).lmi{1};
  U = s.scalarPlusColumns; W = s.scalarMinusColumns;
  Ms = full(sym(M));
  ok = ox_check_close(ok, U * U' - W * W', Ms, 1e-13, '%s: U U'' - W W'' = M', cases{k, 3});
  cnt = s.scalarCounts(2, :);
  if isempty(cases{k, 2})
    want = [sum(eig(Ms) > 1e-12), sum(eig(Ms) < -1e-12)];
  else
    want = cases{k, 2};
  end
  ok = ox_check(ok, isequal(cnt, want) && isequal(s.scalarCounts(1, :), [0 0]), ...
                '%s: %d + %d columns (expected %d + %d)', cases{k, 3}, cnt(1), cnt(2), want(1), want(2));
  A = oxcore([0 0 0 2], zeros(0, 3), zeros(0, d), zeros(0, d), zeros(0, d), zeros(0, d), [], zeros(0, 1), ...
             zeros(0, d), zeros(0, d), [], zeros(0, 1), zeros(0, d), zeros(0, d), [], s.scalarCounts, U, W, ...
             [0.3; -0.7], s.scalarColumns, s.scalarColumnsT, s.constTerm, [1 0]);
  ok = ox_check_close(ok, A, C0 - 0.7 * Ms, 1e-13, '%s: oxcore on the compiled LMI = C0 + y2 M', cases{k, 3});
end
% Order 1: a 1 x 1 argument is the coefficient itself.
P = ox_var(ox_problem(), 't', 'scalar');
P = ox_lmi(P, 'one', 1);
P = ox_term(P, 'one', 't', -2);
s = ox_compile(P).lmi{1};
ok = ox_check(ok, isequal(s.scalarCounts, [0 1]) && abs(s.scalarMinusColumns^2 - 2) < 1e-15, ...
              'order 1: t (-2) is one subtracted column sqrt(2)');
% Negation: '-y' with M is y with -M.
P = ox_var(ox_problem(), 'y', 'scalar');
P = ox_lmi(P, 'L', C0);
P = ox_term(P, 'L', '-y', D);
s = ox_compile(P).lmi{1};
ok = ox_check_close(ok, s.scalarPlusColumns * s.scalarPlusColumns' - s.scalarMinusColumns * s.scalarMinusColumns', ...
                    -D, 1e-13, '''-y'' with M: the coefficient -M');
% A square factor keeps its meaning when given with W = [].
Uf = randn(d);
P = ox_term(ox_lmi(ox_var(ox_problem(), 'y', 'scalar'), 'L', C0), 'L', 'y', Uf, []);
s = ox_compile(P).lmi{1};
ok = ox_check(ok, isequal(s.scalarPlusColumns, Uf) && isequal(s.scalarCounts, [d 0]), ...
              'a square factor U with W = []: y UU''');

% A problem solved with matrix coefficients against the same problem
% with hand-split factors: minimise t subject to
% t I - (C + y1 M1 + y2 M2) >= 0, y1 + y2 = 1, -1 < y < 2.
C = sym(randn(d)); M1 = sym(randn(d)); M2 = zeros(d); M2(2, 5) = 1; M2(5, 2) = 1; M2(3, 3) = -2;
[Q1, L1] = eig(M1); l1 = diag(L1);
U1 = Q1(:, l1 > 0) .* sqrt(l1(l1 > 0))'; W1 = Q1(:, l1 < 0) .* sqrt(-l1(l1 < 0))';
e = eye(d);
U2 = [(e(:, 2) + e(:, 5)) / sqrt(2)]; W2 = [(e(:, 2) - e(:, 5)) / sqrt(2), sqrt(2) * e(:, 3)];
sol = cell(1, 2); in = cell(1, 2);
for way = 1:2
  P = ox_var(ox_problem(), 'y', 'scalar', 2);
  P = ox_var(P, 't', 'scalar');
  P = ox_lmi(P, 'L', -C);
  P = ox_term(P, 'L', 't', eye(d));
  if way == 1
    P = ox_term(P, 'L', {'-y', 1}, M1);
    P = ox_term(P, 'L', {'-y', 2}, M2);
  else
    P = ox_term(P, 'L', {'y', 1}, W1, U1);          % -(U1 U1' - W1 W1')
    P = ox_term(P, 'L', {'y', 2}, W2, U2);
  end
  P = ox_equal(P, 'y', [1; 1], 1);
  P = ox_bound(P, 'y', -1, 2);
  P = ox_cost(P, 't', 1);
  prob = ox_compile(P);
  [x, info] = ox_sdp(prob);
  sol{way} = struct('x', x, 'info', info, 'Z', ox_dual(P, info, 'L'));
  in{way} = prob.lmi{1};
end
ok = ox_check(ok, strcmp(sol{1}.info.status, 'solved') && strcmp(sol{2}.info.status, 'solved'), ...
              'problem with M and with hand-split factors: both solved');
ok = ox_check_close(ok, sol{1}.info.primal, sol{2}.info.primal, 1e-9, 'the same optimum');
ok = ox_check_close(ok, sol{1}.x, sol{2}.x, 1e-6, 'the same y and t');
ok = ox_check_close(ok, sol{1}.Z, sol{2}.Z, 1e-6, 'the same dual matrix');
y = sol{1}.x(1:2);
ok = ox_check_close(ok, sol{1}.info.primal, max(eig(C + y(1) * M1 + y(2) * M2)), 1e-7, ...
                    't = lambda_max(C + y1 M1 + y2 M2)');
ok = ox_check(ok, isequal(in{1}.scalarCounts, [sum(l1 < 0), sum(l1 > 0); 2 1; d 0]), ...
              'the factors found: M1 by its eigenvalues, M2 exactly (pair and diagonal: 2 + 1 columns)');

% Complex Hermitian coefficients (the LMI becomes complex):
% t I - C0 - s M >= 0 with s = 1 makes t the largest eigenvalue of C0 + M.
% The sparse M, of two entries with complex phases, goes by its pairs of
% entries (whose phases matter beside C0); the dense one by its eigenvalues.
Ms = zeros(8);
Ms(1, 4) = exp(1i * pi / 3); Ms(2, 6) = -2i;
Ms = Ms + Ms';
C8 = toeplitz([1, 0.5i, 0.25, zeros(1, 5)]);
hermitianCoefs = {[2 1i 0; -1i 3 0.5; 0 0.5 1], zeros(3), 'three entries and a complex pair'
                  Ms, C8, 'sparse, complex phases in the pairs'};
for k = 1:size(hermitianCoefs, 1)
  [Mh, C0] = hermitianCoefs{k, 1:2};
  d = size(Mh, 1);
  P = ox_var(ox_var(ox_problem(), 't', 'scalar'), 's', 'scalar');
  P = ox_lmi(P, 'gap', -C0);
  P = ox_term(P, 'gap', 't', eye(d));
  P = ox_term(P, 'gap', 's', -Mh);
  P = ox_equal(P, 's', 1, 1);
  P = ox_cost(P, 't', 1);
  [x, info] = ox_sdp(ox_compile(P));
  ok = ox_check_close(ok, ox_value(P, x, 't'), max(eig(C0 + Mh)), 1e-8, ...
                      'complex Hermitian M, %s: t = lambda_max(C0 + M) (%s)', hermitianCoefs{k, 3}, info.status);
end

% Bad calls.
Q0 = ox_var(ox_problem(), 'y', 'scalar', 3);
Q0 = ox_var(Q0, 't', 'scalar');
Q0 = ox_lmi(Q0, 'L', zeros(2));
bad = {
  @() ox_term(Q0, 'L', {'y', 1}, [1 2; 0 1]),        'ox_term:notSymmetric', 'M not symmetric'
  @() ox_term(Q0, 'L', {'y', 1}, [1 NaN; NaN 1]),    'ox_term:badSize',      'NaN in M'
  @() ox_term(Q0, 'L', 't', [Inf 0; 0 1]),           'ox_term:badSize',      'Inf in M'
  @() ox_term(Q0, 'L', 't', [1 1i; 1i 1]),           'ox_term:notSymmetric', 'complex M, not Hermitian'
  @() ox_term(Q0, 'L', 't', eye(3)),                 'ox_term:badSize',      'M of order 3 for an LMI of order 2'
  @() ox_term(Q0, 'L', 't', ones(2, 2, 2)),          'ox_term:badSize',      'M with three dimensions'
  @() ox_term(Q0, 'L', {'y', 4}, eye(2)),            'ox_term:badIndex',     'entry 4 of 3'
  @() ox_term(Q0, 'L', {'y', 0}, eye(2)),            'ox_term:badIndex',     'entry 0'
  @() ox_term(Q0, 'L', {'y', 1.5}, eye(2)),          'ox_term:badIndex',     'entry 1.5'
  @() ox_term(Q0, 'L', 'y', eye(2)),                 'ox_term:badIndex',     'a 3-entry variable without an entry'
  @() ox_term(Q0, 'L', 'nope', eye(2)),              'ox_term:unknownVar',   'a variable that does not exist'
  @() ox_term(Q0, 'L', {'nope', 1}, eye(2)),         'ox_term:unknownVar',   'an entry of an unknown variable'
  @() ox_term(Q0, 'K', 't', eye(2)),                 'ox_term:unknownLmi',   'an LMI that does not exist'
};
for k = 1:size(bad, 1)
  ok = ox_check_error(ok, bad{k, 1}, bad{k, 2}, bad{k, 3});
end
ox_finish(ok);
