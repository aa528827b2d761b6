% The LMI builder: a problem with every kind of variable and term, two
% LMIs (one '<='), a symmetric bound, costs, equalities, scalar and
% Hermitian bounds, compiled and checked against a dense assembly of each
% LMI from the named matrices, against oxcore's dense reference, and
% against the bound modules; then the round trip of ox_value and a table of
% bad calls.
ok = true;
rand('seed', 7); randn('seed', 7);
sym = @(M) (M + M') / 2;

% Declared out of kind order on purpose: x is symmetric X, W, skew Z,
% rect R, scalars y (2 entries), t.
P = ox_problem();
P = ox_var(P, 'y', 'scalar', 2);
P = ox_var(P, 'X', 'symmetric', 3);
P = ox_var(P, 'R', 'rect', [2 4]);
P = ox_var(P, 'Z', 'skew', 3);
P = ox_var(P, 'W', 'symmetric', 2);
P = ox_var(P, 't', 'scalar');

d1 = 4; d2 = 5;
C1 = sym(randn(d1)); C2 = sym(randn(d2));
L1 = randn(3, d1); K1 = randn(3, d1); F1 = randn(3, d1); G1 = randn(3, d1);
L2 = randn(2, d1); Fz = randn(3, d1); Gz = randn(3, d1); Fr = randn(2, d1); Gr = randn(4, d1);
U1 = randn(d1, 2); U2 = randn(d1, 1); W2 = randn(d1, 3); U3 = randn(d1, 1); L3 = randn(3, d1);
P = ox_lmi(P, 'one', C1);
P = ox_term(P, 'one', 'X', L1);
P = ox_term(P, 'one', '-X', K1);
P = ox_term(P, 'one', 'X', F1, G1);
P = ox_term(P, 'one', 'W', L2);
P = ox_term(P, 'one', 'Z', Fz, Gz);
P = ox_term(P, 'one', 'R', Fr, Gr);
P = ox_term(P, 'one', 't', U1);
P = ox_term(P, 'one', {'y', 2}, U2, W2);
P = ox_term(P, 'one', {'-y', 1}, U3);
P = ox_term(P, 'one', 'X', L3);                 % after W's term: stacked with X's
F4 = randn(3, d2); G4 = randn(3, d2); K4 = randn(2, d2); Fr4 = randn(2, d2); Gr4 = randn(4, d2);
U5 = randn(d2, 2); W5 = randn(d2, 1); U6 = randn(d2, 1); Fz6 = randn(3, d2); Gz6 = randn(3, d2);
P = ox_lmi(P, 'two', C2, '<=');
P = ox_term(P, 'two', 'X', F4, G4);
P = ox_term(P, 'two', '-W', K4);
P = ox_term(P, 'two', '-R', Fr4, Gr4);
P = ox_term(P, 'two', {'y', 1}, U5, W5);
P = ox_term(P, 'two', '-t', U6);
P = ox_term(P, 'two', '-Z', Fz6, Gz6);
Lb = sym(randn(3));
P = ox_bound(P, 'X', '>=', Lb);
Ub = sym(randn(2)) + 5 * eye(2);
P = ox_bound(P, 'W', '<=', Ub);

Cx = randn(3); Cz = randn(3); Cr = randn(2, 4); Cw = randn(2);
P = ox_cost(P, 'X', Cx);
P = ox_cost(P, 'Z', Cz);
P = ox_cost(P, 'R', Cr);
P = ox_cost(P, 'y', [1; 2]);
P = ox_cost(P, 't', 3);
P = ox_cost(P, 'W', Cw);
P = ox_cost(P, 'X', eye(3));                     % costs add up
Er = randn(2, 4); Ez = randn(3);
P = ox_equal(P, 'X', eye(3), 't', 1, 1);
P = ox_equal(P, 'R', Er, 'y', [0; -1], 'Z', Ez, 0.5);
P = ox_bound(P, 't', 0, 5);
P = ox_bound(P, 'y', -1, Inf);
P = ox_bound(P, 'y', -Inf, [2; 3]);
P = ox_bound(P, 'y', -2, 2.5);                   % only the tighter parts count
Lh = sym(randn(3)) + 1i * (triu(randn(3), 1) - triu(randn(3), 1)');
Lh = (Lh + Lh') / 2;
Uh = Lh + 10 * eye(3);
P = ox_bound(P, {'X', 'Z'}, '>=', Lh);
P = ox_bound(P, {'X', 'Z'}, '<=', Uh);

prob = ox_compile(P);

% A point, packed by hand in the modules' order.
X = sym(randn(3)); W = sym(randn(2)); Z = randn(3); Z = Z - Z'; R = randn(2, 4); y = randn(2, 1); t = randn();
x = [X(tril(true(3))); W(tril(true(2))); Z(tril(true(3), -1)); R(:); y; t];
N = numel(x);
ok = ox_check(ok, isequal(prob.layout, [2 1 1 3, 3 2, 3, 2, 4]) && numel(prob.c) == N, ...
              'layout [2 1 1 3, 3 2, 3, 2, 4] and N = %d', N);
ok = ox_check(ok, numel(prob.lmi) == 4, 'four LMIs: two written, two from symmetric bounds');

% Dense assembly of each LMI from the named matrices.
want = {C1 + L1' * X * L1 - K1' * X * K1 + F1' * X * G1 + G1' * X * F1 + L2' * W * L2 ...
        + Fz' * Z * Gz + Gz' * Z' * Fz + Fr' * R * Gr + Gr' * R' * Fr + t * (U1 * U1') ...
        + y(2) * (U2 * U2' - W2 * W2') - y(1) * (U3 * U3') + L3' * X * L3, ...
        -(C2 + F4' * X * G4 + G4' * X * F4 - K4' * W * K4 - (Fr4' * R * Gr4 + Gr4' * R' * Fr4) ...
          + y(1) * (U5 * U5' - W5 * W5') - t * (U6 * U6') - (Fz6' * Z * Gz6 + Gz6' * Z' * Fz6)), ...
        X - Lb, Ub - W};
NS = 6 + 3; NK = 3; NR = 8;
vals = {x(1:NS), x(NS + (1:NK)), x(NS + NK + (1:NR)), x(NS + NK + NR + 1:end)};
for b = 1:4
  s = prob.lmi{b};
  in = {prob.layout, s.symCounts, s.symPlusFactors, s.symMinusFactors, s.symPairLeft, s.symPairRight, ...
        vals{1}, s.skewCounts, s.skewPairLeft, s.skewPairRight, vals{2}, s.rectCounts, ...
        s.rectPairLeft, s.rectPairRight, vals{3}, s.scalarCounts, s.scalarPlusColumns, ...
        s.scalarMinusColumns, vals{4}, s.scalarColumns, s.scalarColumnsT, s.constTerm, [1 0]};
  A = oxcore(in{:});
  ok = ox_check_close(ok, A, want{b}, 1e-12, 'LMI %d: oxcore on the compiled inputs = dense assembly', b);
  % A point where A > 0, for the derivatives against the reference.
  shift = max(0, -min(eig(want{b}))) + 1;
  in{22} = s.constTerm + shift * eye(size(s.constTerm, 1));
  in{23} = [0 1];
  [A, st, g, H] = oxcore(in{:});
  [Ar, gr, Hr] = ref_oxcore(in);
  ok = ox_check_close(ok, [g, H], [gr, Hr], 1e-9, 'LMI %d: gradient and Hessian = dense reference', b);
end
ok = ox_check(ok, isequal(prob.lmi{1}.symCounts, [2 1 1; 1 0 0]) && isequal(prob.lmi{1}.scalarCounts, [0 1; 1 3; 2 0]) ...
              && isequal(prob.lmi{2}.symCounts, [0 0 1; 1 0 0]) && prob.lmi{2}.skewCounts == 1, ...
              'term counts per block and per scalar entry');

% Cost, equalities, scalar bounds.
cost = sum(sum((Cx + eye(3)) .* X)) + sum(sum(Cz .* Z)) + sum(sum(Cr .* R)) + [1 2] * y + 3 * t + sum(sum(Cw .* W));
ok = ox_check_close(ok, prob.c' * x, cost, 1e-12, 'c''x = <Cx + I, X> + <Cz, Z> + <Cr, R> + [1 2] y + 3 t + <Cw, W>');
res = [trace(X) + t - 1; sum(sum(Er .* R)) - y(2) + sum(sum(Ez .* Z)) - 0.5];
ok = ox_check_close(ok, full(prob.E * x - prob.f), res, 1e-12, 'E x - f = the two equalities');
ok = ox_check(ok, issparse(prob.E) && isequal(prob.lo, [-1; -1; 0]) && isequal(prob.up, [2; 2.5; 5]), ...
              'lo and up per scalar entry (y: bounds combined; t)');
ok = ox_check(ok, size(prob.lp.G, 1) == 0 && size(prob.lp.G, 2) == N && isempty(prob.lp.h), 'no diagonal block');

% Hermitian bounds through oxfloor and oxceil: the eigenvalues of the real
% form Q are those of H - L (and U - H), each twice.
H = X + 1i * Z;
fl = prob.floor; ce = prob.ceil;
ok = ox_check(ok, numel(fl) == 1 && numel(ce) == 1 && fl.symIndex == 1 && fl.skewIndex == 1, 'one floor, one ceil on blocks 1, 1');
[~, ~, Q] = oxfloor(prob.layout, x, fl.symIndex, fl.skewIndex, fl.Lsym, fl.Lskew, zeros(N, 1), zeros(N));
ok = ox_check_close(ok, sort(eig(Q)), sort(repmat(eig(H - Lh), 2, 1)), 1e-12, 'oxfloor slack = X + iZ - L');
[~, ~, Q] = oxceil(prob.layout, x, ce.symIndex, ce.skewIndex, ce.Usym, ce.Uskew, zeros(N, 1), zeros(N));
ok = ox_check_close(ok, sort(eig(Q)), sort(repmat(eig(Uh - H), 2, 1)), 1e-12, 'oxceil slack = U - (X + iZ)');
ok = ox_check(ok, any(abs(imag(Lh(:))) > 0.1), '  (the bound has an imaginary part)');

% ox_value: every variable back as a matrix, by name and as a struct.
S = ox_value(P, x);
ok = ox_check(ok, isequal(ox_value(P, x, 'X'), X) && isequal(ox_value(P, x, 'W'), W) && ...
              isequal(ox_value(P, x, 'Z'), Z) && isequal(ox_value(P, x, 'R'), R) && ...
              isequal(ox_value(P, x, 'y'), y) && isequal(ox_value(P, x, 't'), t), 'ox_value by name, exactly');
ok = ox_check(ok, isequal(fieldnames(S)', {'y', 'X', 'R', 'Z', 'W', 't'}) && isequal(S.Z, Z) && isequal(S.R, R), ...
              'ox_value struct of all variables');

% Bad calls.
Q0 = ox_var(ox_problem(), 'X', 'symmetric', 2);
Q0 = ox_var(Q0, 'Z', 'skew', 2);
Q0 = ox_var(Q0, 's', 'scalar', 3);
Q0 = ox_lmi(Q0, 'L', zeros(2));
Qf = ox_term(Q0, 'L', 'X', eye(2));
Qf.lmis(1).terms(1).var = 7;          % changed by hand: P has 3 variables
% Unnamed bounds of one sense on one X are told apart by a number.
Q2 = ox_bound(ox_bound(Q0, 'X', '<=', eye(2)), 'X', '<=', 2 * eye(2));
ok = ox_check(ok, isequal({Q2.lmis(2:3).name}, {'X <= bound', 'X <= bound 2'}), ...
              'a second unnamed bound of X: "X <= bound 2" (%s)', strjoin({Q2.lmis(2:3).name}, ', '));
bad = {
  @() ox_var(struct(), 'X', 'symmetric', 2),           'ox_var:badProblem',  'not a builder problem'
  @() ox_var(Q0, '2x', 'symmetric', 2),                'ox_var:badName',     'name not an identifier'
  @() ox_var(Q0, 'X', 'symmetric', 3),                 'ox_var:duplicate',   'variable name in use'
  @() ox_var(Q0, 'A', 'complex', 3),                   'ox_var:badKind',     'unknown kind'
  @() ox_var(Q0, 'A', 'symmetric', 0),                 'ox_var:badSize',     'order 0'
  @() ox_var(Q0, 'A', 'skew', 1),                      'ox_var:badSize',     'skew of order 1'
  @() ox_var(Q0, 'A', 'rect', 3),                      'ox_var:badSize',     'rect with one size'
  @() ox_var(Q0, 'A', 'symmetric', 2.5),               'ox_var:badSize',     'order not an integer'
  @() ox_lmi(Q0, 'L', eye(2)),                         'ox_lmi:duplicate',   'LMI name in use'
  @() ox_lmi(Q0, 'M', ones(2, 3)),                     'ox_lmi:badSize',     'constant not square'
  @() ox_lmi(Q0, 'M', []),                             'ox_lmi:badSize',     'empty constant'
  @() ox_lmi(Q0, 'M', [1 NaN; NaN 1]),                 'ox_lmi:badSize',     'NaN in the constant'
  @() ox_lmi(Q0, 'M', [1 2; 0 1]),                     'ox_lmi:notSymmetric','constant not symmetric'
  @() ox_lmi(Q0, 'M', eye(2), '<'),                    'ox_lmi:badSense',    'sense <'
  @() ox_term(Q0, 'K', 'X', eye(2)),                   'ox_term:unknownLmi', 'unknown LMI'
  @() ox_term(Q0, 'L', 'Y', eye(2)),                   'ox_term:unknownVar', 'unknown variable'
  @() ox_term(Q0, 'L', 'X', eye(3)),                   'ox_term:badSize',    'factor with 3 rows for order 2'
  @() ox_term(Q0, 'L', 'X', eye(2), ones(2, 3)),       'ox_term:badSize',    'G with 3 columns for d = 2'
  @() ox_term(Q0, 'L', 'X', [1 Inf; 0 1]),             'ox_term:badSize',    'Inf in a factor'
  @() ox_term(Q0, 'L', 'Z', eye(2)),                   'ox_term:badForm',    'skew with one factor'
  @() ox_term(Q0, 'L', 's', ones(2, 1)),               'ox_term:badIndex',   'entry of a 3-entry scalar not named'
  @() ox_term(Q0, 'L', {'s', 4}, ones(2, 1)),          'ox_term:badIndex',   'entry 4 of 3'
  @() ox_term(Q0, 'L', {'X', 1}, eye(2)),              'ox_term:badIndex',   'entry index on a matrix'
  @() ox_term(Q0, 'L', {'s', 1}, ones(3, 1)),          'ox_term:badSize',    'scalar column of 3 rows for d = 2'
  @() ox_term(Q0, 'L', {'s', 1}, [1i; NaN]),           'ox_term:badSize',    'complex column with a NaN'
  @() ox_cost(Q0, 'X', eye(3)),                        'ox_cost:badSize',    'cost of the wrong size'
  @() ox_cost(Q0, 's', [1 2]),                         'ox_cost:badSize',    'scalar cost of 2 for 3 entries'
  @() ox_cost(Q0, 'Y', eye(2)),                        'ox_cost:unknownVar', 'cost of an unknown variable'
  @() ox_equal(Q0, 'X', eye(2)),                       'ox_equal:badInput',  'equality without f'
  @() ox_equal(Q0, 'X', eye(2), 'X', eye(2), 1),       'ox_equal:badInput',  'variable named twice'
  @() ox_equal(Q0, 'X', eye(2), NaN),                  'ox_equal:badInput',  'f = NaN'
  @() ox_equal(Q0, 's', [1; 2], 0),                    'ox_equal:badSize',   'equality coefficient of the wrong size'
  @() ox_bound(Q0, 's', 1, 1),                         'ox_bound:empty',     'lo = up'
  @() ox_bound(Q0, 's', [0 0 NaN], 1),                 'ox_bound:empty',     'NaN bound'
  @() ox_bound(ox_bound(Q0, 's', 0, 1), 's', 2, 3),    'ox_bound:empty',     'bounds that exclude each other'
  @() ox_bound(Q0, 's', [0 1], 2),                     'ox_bound:badSize',   'two lower bounds for three entries'
  @() ox_bound(Q0, 'Z', '>=', eye(2)),                 'ox_bound:badKind',   'skew alone'
  @() ox_bound(Q0, {'Z', 'X'}, '>=', eye(2)),          'ox_bound:badKind',   'Hermitian pair in the wrong order'
  @() ox_bound(Q0, 'X', '>=', [0 1i; -1i 0]),          'ox_bound:notHermitian', 'complex bound on a symmetric X'
  @() ox_bound(Q0, {'X', 'Z'}, '>=', [0 1i; 1i 0]),    'ox_bound:notHermitian', 'bound not Hermitian'
  @() ox_bound(Q0, {'X', 'Z'}, '>', eye(2)),           'ox_bound:badSense',  'sense >'
  @() ox_bound(Q0, 'X', '<=', eye(3)),                 'ox_bound:badSize',   'bound of the wrong order'
  @() ox_compile(ox_problem()),                        'ox_compile:empty',   'no variables'
  @() ox_value(Q0, zeros(5, 1), 'X'),                  'ox_value:badSize',   'x of the wrong length'
  @() ox_value(Q0, zeros(7, 1), 'Q'),                  'ox_value:unknownVar','value of an unknown name'
  @() ox_value(Q0),                                    'ox_value:badSize',   'value without x'
  @() ox_var(Q0, 'A'),                                 'ox_var:badKind',     'variable without a kind'
  @() ox_var(rmfield(Q0, 'herm'), 'A', 'scalar'),      'ox_var:badProblem',  'a problem that lost a field'
  @() ox_term(Q0, 'L', 'X'),                           'ox_term:badForm',    'term without factors'
  @() ox_term(Q0, 'L', {'s', 1i}, ones(2, 1)),         'ox_term:badIndex',   'complex entry index'
  @() ox_bound(ox_var(Q0, 'V', 'psd', 2), 'V', '<=', eye(2)), 'ox_bound:badKind', 'bound on a psd variable'
  @() ox_compile(Qf),                                  'ox_compile:badProblem', 'a term of a variable P does not have'
  @() ox_dual(Q0, zeros(3, 1), struct(), 'L'),         'ox_dual:badInfo',    'x of another problem'
};
for q = 1:size(bad, 1)
  ok = ox_check_error(ok, bad{q, 1}, bad{q, 2}, '%s', bad{q, 3});
end
ox_finish(ok);
