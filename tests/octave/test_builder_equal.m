% Equalities of the builder in one call: 'diag', 'trace', 'trace' with a
% matrix, 'rows' on the packed entries, and terms of several variables,
% each against the same equalities written entry by entry (the compiled
% E and f, the residual at a point against the matrices, then solved both
% ways: values and multipliers); names; a table of wrong inputs.
1;

function P = loop(P, k, add)
% The entry-by-entry writing: add(P, i) for i = 1..k.
  for i = 1:k
    P = add(P, i);
  end
end

function [ok, x] = solveBoth(ok, what, one, each, var, lmi)
% Solves both problems and compares the values, the LMI duals and the
% multipliers of the equalities (rows in the same order).
  [x, info] = ox_sdp(ox_compile(one));
  [x2, info2] = ox_sdp(ox_compile(each));
  ok = ox_check(ok, strcmp(info.status, 'solved') && strcmp(info2.status, 'solved'), '%s: both solved', what);
  ok = ox_check_close(ok, info.primal, info2.primal, 1e-8, '%s: the same value', what);
  ok = ox_check_close(ok, ox_value(one, x, var), ox_value(each, x2, var), 1e-6, '%s: the same %s', what, var);
  ok = ox_check_close(ok, ox_dual(one, info, lmi), ox_dual(each, info2, lmi), 1e-6, '%s: the same dual of %s', ...
                      what, lmi);
  ok = ox_check_close(ok, info.y, info2.y, 1e-6, '%s: the same multipliers y', what);
end

function C = lowerCoef(a, k, shift)
% The k x k coefficient whose lower triangle (strictly lower for shift -1)
% holds the packed row a, so that <C, V> = a' * (packed V).
  C = zeros(k);
  C(tril(true(k), shift)) = a;
end

ok = true;
rand('seed', 11); randn('seed', 11);
sym = @(M) (M + M') / 2;
herm = @(M) (M + M') / 2;

n = 4;
base = ox_problem();
base = ox_var(base, 'X', 'symmetric', n);
base = ox_var(base, 'R', 'rect', [2 3]);
base = ox_var(base, 'Z', 'skew', 3);
base = ox_var(base, 'y', 'scalar', 3);
base = ox_var(base, 't', 'scalar');
base = ox_var(base, 'H', 'hermitian', 3);

% A point and its matrices.
X = sym(randn(n)); R = randn(2, 3); Z = randn(3); Z = Z - Z'; y = randn(3, 1); t = randn();
H = herm(randn(3) + 1i * randn(3));
Hr = real(H); Hi = imag(H);
pk.X = X(tril(true(n)));
pk.H = [Hr(tril(true(3))); Hi(tril(true(3), -1))];
pk.Z = Z(tril(true(3), -1));
% x in the modules' order: symmetric X, H.re; skew Z, H.im; rect R; y, t.
x = [pk.X; Hr(tril(true(3))); pk.Z; Hi(tril(true(3), -1)); R(:); y; t];
V = ox_value(base, x);
ok = ox_check(ok, isequal(V.X, X) && isequal(V.R, R) && isequal(V.Z, Z) && isequal(V.y, y) && V.t == t ...
              && norm(V.H - H, 1) < 1e-15, 'the point packed by hand reads back through ox_value');

% Unit matrices and the coefficient matrix C of a packed row a (C's lower
% triangle holds a, so <C, X> = a' * X(tril(true(n)))).
unit = @(k, i, j) full(sparse(i, j, 1, k, k));
coefOfRow = @(a, k) lowerCoef(a, k, 0);
skewCoefOfRow = @(a, k) lowerCoef(a, k, -1);
hermCoefOfRow = @(a, k) lowerCoef(a(1:k * (k + 1) / 2), k, 0) + 1i * lowerCoef(a(k * (k + 1) / 2 + 1:end), k, -1);

A = randn(3, n * (n + 1) / 2); b3 = randn(3, 1);
Ay = randn(2, 3); Ah = randn(2, 9); Az = randn(2, 3);
M = randn(n); Mh = herm(randn(3) + 1i * randn(3));
b = randn(n, 1);

% {name, one call, entry-by-entry calls (a function of P), residual E x - f from the matrices}
cases = {
  'diag(X) = b', @(P) ox_equal(P, 'X', 'diag', b), ...
      @(P) loop(P, n, @(Q, i) ox_equal(Q, 'X', unit(n, i, i), b(i))), diag(X) - b
  'diag(X) = 1 (f for all rows)', @(P) ox_equal(P, 'X', 'diag', 1), ...
      @(P) loop(P, n, @(Q, i) ox_equal(Q, 'X', unit(n, i, i), 1)), diag(X) - 1
  'trace(X) = 2', @(P) ox_equal(P, 'X', 'trace', 2), @(P) ox_equal(P, 'X', eye(n), 2), trace(X) - 2
  'trace(M X) = 1, M not symmetric', @(P) ox_equal(P, 'X', 'trace', M, 1), ...
      @(P) ox_equal(P, 'X', M', 1), trace(M * X) - 1
  'A * packed(X) = b3', @(P) ox_equal(P, 'X', 'rows', A, b3), ...
      @(P) loop(P, 3, @(Q, i) ox_equal(Q, 'X', coefOfRow(A(i, :), n), b3(i))), A * pk.X - b3
  'sparse A', @(P) ox_equal(P, 'X', 'rows', sparse(A), b3), ...
      @(P) loop(P, 3, @(Q, i) ox_equal(Q, 'X', coefOfRow(A(i, :), n), b3(i))), A * pk.X - b3
  'diag(R) of a 2 x 3 R', @(P) ox_equal(P, 'R', 'diag', [1; 2]), ...
      @(P) ox_equal(ox_equal(P, 'R', [1 0 0; 0 0 0], 1), 'R', [0 0 0; 0 1 0], 2), diag(R) - [1; 2]
  'trace(M R), M 3 x 2', @(P) ox_equal(P, 'R', 'trace', [1 2; 3 4; 5 6], 0), ...
      @(P) ox_equal(P, 'R', [1 3 5; 2 4 6], 0), trace([1 2; 3 4; 5 6] * R)
  'rows on a scalar vector', @(P) ox_equal(P, 'y', 'rows', Ay, [1; -1]), ...
      @(P) ox_equal(ox_equal(P, 'y', Ay(1, :), 1), 'y', Ay(2, :), -1), Ay * y - [1; -1]
  'rows on a skew Z', @(P) ox_equal(P, 'Z', 'rows', Az, 0), ...
      @(P) ox_equal(ox_equal(P, 'Z', skewCoefOfRow(Az(1, :), 3), 0), 'Z', skewCoefOfRow(Az(2, :), 3), 0), Az * pk.Z
  'trace(M Z) of a skew Z', @(P) ox_equal(P, 'Z', 'trace', [1 2 0; 0 0 3; 4 0 0], 1), ...
      @(P) ox_equal(P, 'Z', [1 0 4; 2 0 0; 0 3 0], 1), trace([1 2 0; 0 0 3; 4 0 0] * Z) - 1
  'diag(X) = t, with a rows term of t', @(P) ox_equal(P, 'X', 'diag', 't', 'rows', -ones(n, 1), 0), ...
      @(P) loop(P, n, @(Q, i) ox_equal(Q, 'X', unit(n, i, i), 't', -1, 0)), diag(X) - t
  'rows on y and X together', @(P) ox_equal(P, 'y', 'rows', Ay([1 2 2], :), 'X', 'rows', A, b3), ...
      @(P) loop(P, 3, @(Q, i) ox_equal(Q, 'y', Ay(min(i, 2), :), 'X', coefOfRow(A(i, :), n), b3(i))), ...
      Ay([1 2 2], :) * y + A * pk.X - b3
  'diag(H) of a Hermitian H', @(P) ox_equal(P, 'H', 'diag', [1 2 3]), ...
      @(P) loop(P, 3, @(Q, i) ox_equal(Q, 'H', unit(3, i, i), i)), real(diag(H)) - [1; 2; 3]
  'trace(Mh H), Mh Hermitian', @(P) ox_equal(P, 'H', 'trace', Mh, 0.5), ...
      @(P) ox_equal(P, 'H', Mh, 0.5), real(trace(Mh * H)) - 0.5
  'rows on the packed H', @(P) ox_equal(P, 'H', 'rows', Ah, [0; 1]), ...
      @(P) ox_equal(ox_equal(P, 'H', hermCoefOfRow(Ah(1, :), 3), 0), 'H', hermCoefOfRow(Ah(2, :), 3), 1), ...
      Ah * pk.H - [0; 1]
  'complex C on H: real(trace(C'' H))', @(P) ox_equal(P, 'H', [1 1i 0; 2 0 0; 0 0 1i], 0), ...
      @(P) ox_equal(P, 'H', [1 1i 0; 2 0 0; 0 0 1i], 0), real(trace([1 1i 0; 2 0 0; 0 0 1i]' * H))
};
for q = 1:size(cases, 1)
  one = ox_compile(cases{q, 2}(base));
  each = ox_compile(cases{q, 3}(base));
  ok = ox_check_close(ok, full(one.E), full(each.E), 1e-15, '%s: E as entry by entry', cases{q, 1});
  ok = ox_check(ok, isequal(one.f, each.f), '%s: f as entry by entry', cases{q, 1});
  ok = ox_check_close(ok, full(one.E * x - one.f), cases{q, 4}, 1e-12, '%s: E x - f from the matrices', cases{q, 1});
end

% Solved both ways: values, the LMI's dual and the multipliers.
% Max-cut of a 6-cycle with a chord: maximise <L/4, X>, diag(X) = 1, X >= 0.
m = 6;
adj = zeros(m); for i = 1:m, adj(i, mod(i, m) + 1) = 1; end; adj(1, 4) = 1; adj = adj + adj';
Lap = diag(sum(adj)) - adj;
P = ox_var(ox_problem(), 'X', 'symmetric', m);
P = ox_lmi(P, 'psd', zeros(m));
P = ox_term(P, 'psd', 'X', eye(m));
P = ox_cost(P, 'X', -Lap / 4);
one = ox_equal(P, 'X', 'diag', 1, 'name', 'unitDiag');
each = loop(P, m, @(Q, i) ox_equal(Q, 'X', unit(m, i, i), 1));
ok = solveBoth(ok, 'max-cut, diag(X) = 1', one, each, 'X', 'psd');
ok = ox_check(ok, numel(one.equal) == m && all(strcmp({one.equal.name}, 'unitDiag')), ...
              'the name stands for all %d rows of the call', m);

% The smallest eigenvalue: min <C, X>, trace(X) = 1, X >= 0.
C = sym(randn(5));
P = ox_var(ox_problem(), 'X', 'symmetric', 5);
P = ox_lmi(P, 'psd', zeros(5));
P = ox_term(P, 'psd', 'X', eye(5));
P = ox_cost(P, 'X', C);
[ok, xe] = solveBoth(ok, 'min eigenvalue, trace(X) = 1', ox_equal(P, 'X', 'trace', 1), ...
                     ox_equal(P, 'X', eye(5), 1), 'X', 'psd');
ok = ox_check_close(ok, sum(sum(C .* ox_value(P, xe, 'X'))), min(eig(C)), 1e-7, '  its value is min(eig(C))');

% rows on X and y, trace(M X) with M not symmetric, over a feasible set.
X0 = sym(randn(4)) + 4 * eye(4); y0 = randn(3, 1);
A2 = randn(2, 10); Ay2 = randn(2, 3); Mt = randn(4);
P = ox_var(ox_problem(), 'X', 'symmetric', 4);
P = ox_var(P, 'y', 'scalar', 3);
P = ox_lmi(P, 'psd', zeros(4));
P = ox_term(P, 'psd', 'X', eye(4));
P = ox_bound(P, 'y', -5, 5);
P = ox_cost(P, 'X', eye(4) + 0.1 * sym(randn(4)));
P = ox_cost(P, 'y', randn(3, 1));
rhs = A2 * X0(tril(true(4))) + Ay2 * y0;
one = ox_equal(ox_equal(P, 'X', 'rows', A2, 'y', 'rows', Ay2, rhs), 'X', 'trace', Mt, trace(Mt * X0));
each = ox_equal(P, 'X', coefOfRow(A2(1, :), 4), 'y', Ay2(1, :), rhs(1));
each = ox_equal(each, 'X', coefOfRow(A2(2, :), 4), 'y', Ay2(2, :), rhs(2));
each = ox_equal(each, 'X', Mt', trace(Mt * X0));
ok = solveBoth(ok, 'rows on X and y, trace(M X)', one, each, 'X', 'psd');

% Names: one space for every kind of constraint.
P = ox_lmi(base, 'cone', zeros(n));
P = ox_term(P, 'cone', 'X', eye(n));
P = ox_equal(P, 'X', 'trace', 1, 'name', 'unitTrace');
ok = ox_check(ok, strcmp(P.equal(end).name, 'unitTrace') && isempty(ox_equal(base, 'X', 'trace', 1).equal.name), ...
              'an equality keeps its name; without one it is ''''');
Q = ox_equal(base, 'X', 'diag', 1);
ok = ox_check(ok, numel(Q.equal) == n, 'diag gives n rows');
Q = ox_equal(base, 'X', 'rows', zeros(0, 10), zeros(0, 1));
ok = ox_check(ok, isempty(Q.equal), 'an A of no rows adds no equality');

bad = {
  @() ox_equal(base, 'X', 'diag', [1 2]),                 'ox_equal:badSize',   'diag with 2 entries of f for n = 4'
  @() ox_equal(base, 'X', 'diag', [1 NaN 1 1]),           'ox_equal:badInput',  'NaN in f'
  @() ox_equal(base, 'X', 'trace', Inf),                  'ox_equal:badInput',  'Inf as f'
  @() ox_equal(base, 'X', 'trace', 1i),                   'ox_equal:badInput',  'complex f'
  @() ox_equal(base, 'X', 'rows', ones(2, 9), [1; 1]),    'ox_equal:badSize',   'A with 9 columns for 10 packed entries'
  @() ox_equal(base, 'X', 'rows', [NaN, ones(1, 9)], 1),  'ox_equal:badSize',   'NaN in A'
  @() ox_equal(base, 'X', 'rows', 1i * ones(1, 10), 1),   'ox_equal:badSize',   'complex A'
  @() ox_equal(base, 'X', 'rows', ones(2, 10), [1 2 3]),  'ox_equal:badSize',   'f of 3 for A of 2 rows'
  @() ox_equal(base, 'X', 'rows', ones(2, 10)),           'ox_equal:badInput',  'rows without f'
  @() ox_equal(base, 'Q', 'diag', 1),                     'ox_equal:unknownVar','unknown variable'
  @() ox_equal(base, '', eye(4), 1),                      'ox_equal:unknownVar','empty variable name'
  @() ox_equal(base, 'X', eye(4), 3, 1, 1),               'ox_equal:unknownVar','a number where a variable goes'
  @() ox_cost(base, '', eye(4)),                          'ox_cost:unknownVar', 'cost of an empty variable name'
  @() ox_equal(base, 'Z', 'diag', 0),                     'ox_equal:badForm',   'diag of a skew variable'
  @() ox_equal(base, 'Z', 'trace', 0),                    'ox_equal:badForm',   'trace of a skew variable'
  @() ox_equal(base, 'y', 'diag', 0),                     'ox_equal:badForm',   'diag of a scalar variable'
  @() ox_equal(base, 'R', 'trace', 0),                    'ox_equal:badForm',   'trace of a 2 x 3 variable'
  @() ox_equal(base, 'X', 'trace', ones(3), 1),           'ox_equal:badSize',   'trace matrix 3 x 3 for n = 4'
  @() ox_equal(base, 'R', 'trace', ones(2, 3), 1),        'ox_equal:badSize',   'trace matrix 2 x 3 for a 2 x 3 R'
  @() ox_equal(base, 'X', 'trace', [Inf zeros(1, 3); zeros(3, 4)], 1), 'ox_equal:badSize', 'Inf in the trace matrix'
  @() ox_equal(base, 'X', 'trace', 1i * eye(4), 1),       'ox_equal:badSize',   'complex trace matrix for a real X'
  @() ox_equal(base, 'H', 'trace', [0 1 0; 0 0 0; 0 0 0], 1), 'ox_equal:notHermitian', 'trace(M H), M not Hermitian'
  @() ox_equal(base, 'H', ones(2), 1),                    'ox_equal:badSize',   'coefficient 2 x 2 for a Hermitian of order 3'
  @() ox_equal(base, 'H', [NaN 0 0; 0 0 0; 0 0 0], 1),    'ox_equal:badSize',   'NaN in a Hermitian coefficient'
  @() ox_equal(base, 'X', 1i * eye(4), 1),                'ox_equal:badSize',   'complex coefficient for a real X'
  @() ox_equal(base, 'X', 'diag', 't', 1, 0),             'ox_equal:badSize',   'terms of 4 rows and 1 row'
  @() ox_equal(base, 'X', 'diag', 'X', 'trace', 0),       'ox_equal:badInput',  'variable named twice'
  @() ox_equal(base, 'X', 'bogus', 1),                    'ox_equal:badInput',  'unknown form'
  @() ox_equal(base, 'X', 'diag', 't', 0),                'ox_equal:badInput',  'a variable without coefficient'
  @() ox_equal(base, 'X', 'diag', 1, 'name', '2bad'),     'ox_equal:badName',   'name not an identifier'
  @() ox_equal(base, 'X', 'diag', 1, 'name', 3),          'ox_equal:badName',   'name not a character vector'
  @() ox_equal(P, 'X', 'diag', 1, 'name', 'unitTrace'),   'ox_equal:duplicate', 'name of another equality'
  @() ox_equal(P, 'X', 'diag', 1, 'name', 'cone'),        'ox_equal:duplicate', 'name of an LMI'
  @() ox_lmi(P, 'unitTrace', eye(2)),                     'ox_lmi:duplicate',   'LMI named as an equality'
  @() ox_equal(struct(), 'X', 'diag', 1),                 'ox_equal:badProblem','not a builder problem'
};
for q = 1:size(bad, 1)
  ok = ox_check_error(ok, bad{q, 1}, bad{q, 2}, '%s', bad{q, 3});
end
try
  ox_equal(P, 'X', 'diag', 1, 'name', 'cone');
catch e
  ok = ox_check(ok, ~isempty(strfind(e.message, '"cone"')), 'the duplicate''s message names it: %s', e.message);
end
try
  ox_equal(base, 'Z', 'diag', 0);
catch e
  ok = ox_check(ok, ~isempty(strfind(e.message, '"Z"')), 'the form''s message names the variable: %s', e.message);
end
ox_finish(ok);
