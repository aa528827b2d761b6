% ox_sdp's warm start (opts.x0, opts.dual0): sweeps of nearby problems
% (a cost, a constant term and, through the builder, the matrix of a
% Lyapunov and of a bounded-real inequality, and the cost of a problem
% with a Hermitian bound, an equality and a scalar bound, moved by small
% steps) solved
% from the previous solution give the cold solves' results in fewer
% iterations in total; poor starts change no status and no value; starts
% that do not fit the problem are refused by name.
1;

function p = lyapunov_problem(A)
  % minimise trace(X) subject to A'X + XA + I <= 0, X >= 0.
  n = size(A, 1);
  P = ox_problem();
  P = ox_var(P, 'X', 'symmetric', n);
  P = ox_lmi(P, 'decay', eye(n), '<=');
  P = ox_term(P, 'decay', 'X', eye(n), A);
  P = ox_lmi(P, 'positive', zeros(n));
  P = ox_term(P, 'positive', 'X', eye(n));
  P = ox_cost(P, 'X', eye(n));
  p = ox_compile(P);
end

function p = mixed_problem(C)
  % Three LMIs over a symmetric, a rectangular and a scalar variable, a
  % Hermitian bound X <= I, an equality trace(X) = 2 and a bound t >= t0
  % (as examples/ox_matrix_lmis.m), the cost on X moved by C.
  B = [2 1 0; 1 -1 1; 0 1 1];
  P = ox_problem();
  P = ox_var(P, 'X', 'symmetric', 4);
  P = ox_var(P, 'R', 'rect', [3 2]);
  P = ox_var(P, 't', 'scalar');
  P = ox_lmi(P, 'X >= 0', zeros(4));
  P = ox_term(P, 'X >= 0', 'X', eye(4));
  P = ox_bound(P, 'X', '<=', eye(4));
  P = ox_equal(P, 'X', eye(4), 2);
  P = ox_lmi(P, 'norm', eye(5));
  P = ox_term(P, 'norm', 'R', [eye(3), zeros(3, 2)], [zeros(2, 3), eye(2)]);
  P = ox_lmi(P, 'spectral', -B);
  P = ox_term(P, 'spectral', 't', eye(3));
  P = ox_bound(P, 't', max(eig(B)) + 0.5, Inf);
  P = ox_cost(P, 'X', C);
  P = ox_cost(P, 'R', -[1 -2; 0.5 3; 2 1]);
  P = ox_cost(P, 't', 1);
  p = ox_compile(P);
end

function p = bounded_real_problem(A, B, C)
  % minimise t subject to [A'X + XA + C'C, XB; B'X, -t I] <= 0, X >= 0:
  % t is the square of the H-infinity norm of C (sI - A)^-1 B.
  n = size(A, 1);
  k = size(B, 2);
  P = ox_problem();
  P = ox_var(P, 'X', 'symmetric', n);
  P = ox_var(P, 't', 'scalar');
  P = ox_lmi(P, 'brl', blkdiag(C' * C, zeros(k)), '<=');
  P = ox_term(P, 'brl', 'X', [eye(n), zeros(n, k)], [A, B]);
  P = ox_term(P, 'brl', '-t', [zeros(n, k); eye(k)]);
  P = ox_lmi(P, 'positive', zeros(n));
  P = ox_term(P, 'positive', 'X', eye(n));
  P = ox_cost(P, 't', 1);
  p = ox_compile(P);
end

ok = true;
here = fileparts(mfilename('fullpath'));
lib = fullfile(here, '..', '..', 'data', 'sdplib');
nt = struct('method', 'nt');
rand('seed', 3);
randn('seed', 3);

% An SDPA problem with a strictly feasible and a strictly dual feasible
% point: m variables, one block of order d.
m = 12;
d = 9;
F = cell(1, m + 1);
for i = 1:m
  R = randn(d);
  F{i + 1} = (R + R') / 2;
end
xh = randn(m, 1);
F{1} = -eye(d);
for i = 1:m
  F{1} = F{1} + xh(i) * F{i + 1};
end
Zh = eye(d) + diag(rand(d, 1));
c = cellfun(@(A) sum(sum(A .* Zh)), F(2:end))';
dc = randn(m, 1);
dc = dc / norm(dc) * norm(c);
R = randn(d);
dF = (R + R') / norm(R + R');

% The sweeps: each a function of the step k = 0..9 giving a problem struct.
n = 6;
A = -2 * eye(n) + triu(reshape(mod((1:n * n) * 7, 11) / 11, n, n), 1);
EA = randn(n) / n;
nb = 5;
Ab = -eye(nb) + 0.3 * randn(nb);
Ab = Ab - max(0, max(real(eig(Ab))) + 0.5) * eye(nb);
Bb = randn(nb, 2);
Cb = randn(2, nb);
Cm = [4 1 0 -1; 1 3 2 0; 0 2 -1 1; -1 0 1 2];
dCm = randn(4);
dCm = dCm + dCm';
sweeps = {
  'cost',         @(k) ox_sdpa(c + 0.01 * k * dc, F, d)
  'constant',     @(k) ox_sdpa(c, [{F{1} + 0.01 * k * dF}, F(2:end)], d)
  'lyapunov',     @(k) lyapunov_problem(A + 0.02 * k * EA)
  'bounded real', @(k) bounded_real_problem(Ab + 0.02 * k * EA(1:nb, 1:nb), Bb, Cb)
  'mixed',        @(k) mixed_problem(Cm + 0.01 * k * dCm)
};
for s = 1:size(sweeps, 1)
  name = sweeps{s, 1};
  cold = 0;
  warm = 0;
  worst = 0;
  same = true;
  for k = 0:9
    p = sweeps{s, 2}(k);
    [xc, ic] = ox_sdp(p, nt);
    cold = cold + ic.iterations;
    if k == 0
      warm = warm + ic.iterations;
      prev = xc;
      previnfo = ic;
      continue;
    end
    o = nt;
    o.x0 = prev;
    o.dual0 = previnfo;
    [xw, iw] = ox_sdp(p, o);
    warm = warm + iw.iterations;
    same = same && strcmp(iw.status, 'solved') && strcmp(ic.status, 'solved');
    worst = max([worst, abs(iw.primal - ic.primal) / (1 + abs(ic.primal)), iw.relgap, iw.pres, iw.dres]);
    prev = xw;
    previnfo = iw;
  end
  ok = ox_check(ok, same, '%s sweep: every warm and cold solve solved', name);
  ok = ox_check(ok, worst <= 1e-7, '%s sweep: warm values as cold, within %.1e', name, worst);
  ok = ox_check(ok, warm < cold, '%s sweep: %d iterations warm, %d cold', name, warm, cold);
end

% Poor starts: the cold solve's status and value, a few iterations more at most.
p = ox_sdpa(c, F, d);
[xc, ic] = ox_sdp(p, nt);
[xo, io] = ox_sdp(ox_sdpa(c + 0.5 * dc, F, d), nt);
% Copies of the start's arrays (new storage, not shared with ic and xc):
% the solves below must leave what they are given as it was.
Zcopy = cellfun(@(a) a + 0, ic.Z, 'UniformOutput', false);
xcopy = xc + 0;
poor = {
  'far x0',                  struct('x0', 1e8 * ones(m, 1))
  'zero x0',                 struct('x0', zeros(m, 1))
  'x0 alone',                struct('x0', xc)
  'dual0 alone',             struct('dual0', ic)
  'a distant problem''s optimum', struct('x0', xo, 'dual0', io)
  'x0 as a row, empty dual0', struct('x0', xc', 'dual0', [])
};
for r = 1:size(poor, 1)
  o = poor{r, 2};
  o.method = 'nt';
  [xw, iw] = ox_sdp(p, o);
  ok = ox_check(ok, strcmp(iw.status, 'solved') && abs(iw.primal - ic.primal) <= 1e-7 * (1 + abs(ic.primal)) && ...
                iw.iterations <= ic.iterations + 3, '%s: %s, value %.10g (cold %.10g), %d iterations (cold %d)', ...
                poor{r, 1}, iw.status, iw.primal, ic.primal, iw.iterations, ic.iterations);
end
% A block reduced at set-up (gpp100: its dual has no interior), the cost
% moved by 1 %: the start's dual is taken through the reduction.
g = ox_read_sdpa(fullfile(lib, 'gpp100.dat-s'));
[x1, i1] = ox_sdp(g, nt);
g.c = g.c .* (1 + 0.01 * sin(1:numel(g.c))');
[x2, i2] = ox_sdp(g, nt);
o = nt;
o.x0 = x1;
o.dual0 = i1;
[x3, i3] = ox_sdp(g, o);
ok = ox_check(ok, strcmp(i3.status, 'solved') && abs(i3.primal - i2.primal) <= 1e-7 * abs(i2.primal) && ...
              i3.iterations < i2.iterations, 'gpp100, cost moved: warm %s %.10g in %d iterations, cold %.10g in %d', ...
              i3.status, i3.primal, i3.iterations, i2.primal, i2.iterations);
% Method auto gives dual scaling no start (it starts from its own interior
% point): the same result as a cold solve.
mc = ox_read_sdpa(fullfile(lib, 'mcp100.dat-s'));
[x1, i1] = ox_sdp(mc);
[x2, i2] = ox_sdp(mc, struct('x0', x1, 'dual0', i1));
ok = ox_check(ok, strcmp(i2.status, 'solved') && abs(i2.primal - i1.primal) <= 1e-8 * abs(i1.primal), ...
              'mcp100 by auto with a start: %s %.10g (cold %.10g)', i2.status, i2.primal, i1.primal);

% Certificates: infeasible and unbounded problems started anywhere.
for t = {'infp1', 'infeasible'; 'infd1', 'unbounded'}'
  q = ox_read_sdpa(fullfile(lib, [t{1} '.dat-s']));
  [x1, i1] = ox_sdp(q);
  N = numel(q.c);
  for x0 = [ones(N, 1), -1e4 * sin(1:N)']
    [x2, i2] = ox_sdp(q, struct('x0', x0, 'dual0', i1));
    ok = ox_check(ok, strcmp(i1.status, t{2}) && strcmp(i2.status, t{2}), '%s with x0 of size %g: %s', t{1}, ...
                  max(abs(x0)), i2.status);
  end
end

ok = ox_check(ok, isequal(Zcopy, ic.Z) && isequal(xcopy, xc), 'the start is read, not written');

% Starts that do not fit: ox_sdp:badStart naming the field.
bad = {
  struct('x0', zeros(m + 1, 1)),                     'opts.x0 is 13 x 1'
  struct('x0', zeros(3, 4)),                         'opts.x0 is 3 x 4'
  struct('x0', [NaN; zeros(m - 1, 1)]),              'opts.x0(1) is NaN'
  struct('x0', [zeros(m - 1, 1); Inf]),              'opts.x0(12) is Inf'
  struct('x0', complex(zeros(m, 1), 1)),             'opts.x0 must be a real numeric vector (it is complex)'
  struct('x0', 'abc'),                               'opts.x0 must be a real numeric vector'
  struct('dual0', 3),                                'opts.dual0 must be a struct'
  struct('dual0', struct('Z', 1)),                   'opts.dual0.Z must be a cell'
  struct('dual0', struct('Z', {{eye(d)}})),          'opts.dual0.Z has 0 dual matrices; the problem has 1'
  struct('dual0', struct('Z', {{eye(d + 1), zeros(0, 1)}})), 'opts.dual0.Z{1} is 10 x 10; block 1 has order 9'
  struct('dual0', struct('Z', {{1i * eye(d), zeros(0, 1)}})), 'opts.dual0.Z{1} must be a real numeric matrix'
  struct('dual0', struct('Z', {{NaN(d), zeros(0, 1)}})), 'opts.dual0.Z{1}(1, 1) is NaN'
  struct('dual0', struct('Z', {{eye(d), 1}})),       'opts.dual0.Z{end} is 1 x 1; it must be a vector of 0 entries'
  struct('dual0', struct('y', 1)),                   'opts.dual0.y is 1 x 1; it must be a vector of 0 entries'
  struct('dual0', struct('zlo', [1 2])),             'opts.dual0.zlo is 1 x 2; it must be a vector of 12 entries'
  struct('dual0', struct('zup', NaN(m, 1))),         'opts.dual0.zup(1) is NaN'
};
for r = 1:size(bad, 1)
  msg = '';
  id = '';
  try
    ox_sdp(p, bad{r, 1});
  catch e
    msg = e.message;
    id = e.identifier;
  end
  ok = ox_check(ok, strcmp(id, 'ox_sdp:badStart') && ~isempty(strfind(msg, bad{r, 2})), ...
                'refused: %s (%s: %s)', bad{r, 2}, id, msg);
end

ox_finish(ok);
