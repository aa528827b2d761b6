% ox_write_sdpa: compiled problems of every part (LMIs over symmetric, skew,
% rectangular and scalar variables, LP rows, equalities, scalar and
% Hermitian bounds) written to SDPA and read back with ox_read_sdpa solve to
% the same value and x; the written coefficients of every LMI agree with
% its factors (ox_sdp compares a given At with the factors through the
% modules' own evaluation); SDPLIB files read and written back hold the
% same entries; wrong inputs end in ox_write_sdpa:<reason>.
ok = true;
quiet = struct('verbose', false);
dir0 = tempname();
mkdir(dir0);

% --- The problems of the round trip: the demo's six (builder), a builder
% problem with a symmetric, a rectangular and a scalar variable, a bound
% and an equality, and an SDPA problem with a diagonal block.
cases = struct('name', {}, 'prob', {});
ex = ox_examples();
for k = 1:numel(ex)
  cases(end + 1) = struct('name', ex(k).name, 'prob', ox_compile(ex(k).P));
end
C = [4 1 0 -1; 1 3 2 0; 0 2 -1 1; -1 0 1 2];
M = [1 -2; 0.5 3; 2 1];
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
P = ox_cost(P, 'R', -M);
P = ox_cost(P, 't', 1);
cases(end + 1) = struct('name', 'symmetric, rect and scalar variables, bounds, equality', 'prob', ox_compile(P));
% min x1 + x2 subject to [x1 1; 1 x2] >= 0 and the diagonal rows
% x1 - 1/2 >= 0, 3 - x2 >= 0, x1 + x2 - 1 >= 0: x1 = x2 = 1.
F = {blkdiag(sparse([0 -1; -1 0]), sparse(diag([0.5 -3 1]))), blkdiag(sparse([1 0; 0 0]), sparse(diag([1 0 1]))), ...
     blkdiag(sparse([0 0; 0 1]), sparse(diag([0 -1 1])))};
cases(end + 1) = struct('name', 'an SDPA problem with a diagonal block', 'prob', ox_sdpa([1; 1], F, [2 -3]));

for k = 1:numel(cases)
  prob = cases(k).prob;
  what = cases(k).name;
  file = ox_write_sdpa(prob, fullfile(dir0, sprintf('case%d.dat-s', k)));
  back = ox_read_sdpa(file);
  if isfield(prob, 'builder')
    % Put in dual form by ox_compile: the file holds that dual, solved as is.
    prob = rmfield(prob, 'builder');
  end
  [x1, i1] = ox_sdp(prob, quiet);
  [x2, i2] = ox_sdp(back, quiet);
  ok = ox_check(ok, strcmp(i1.status, 'solved') && strcmp(i2.status, 'solved'), ...
                '%s: both solved (%s, %s after the round trip)', what, i1.status, i2.status);
  ok = ox_check_close(ok, i2.primal, i1.primal, 1e-7, '%s: the same value', what);
  ok = ox_check_close(ok, x2, x1, 1e-5, '%s: the same x', what);

  % Every LMI's coefficients as written, handed back as At: ox_sdp refuses
  % an At that does not agree with the factors (badAt).
  [c, Fk, bs] = ox_read_sdpa(file);
  ok = ox_check(ok, isequal(c, prob.c) && numel(bs) >= numel(prob.lmi), ...
                '%s: c and the blocks as written (%d blocks)', what, numel(bs));
  withAt = prob;
  off = 0;
  for b = 1:numel(prob.lmi)
    d = size(prob.lmi{b}.constTerm, 1);
    idx = off + (1:d);
    off = off + abs(bs(b));
    At = sparse(d * d, numel(c));
    for v = 1:numel(c)
      At(:, v) = reshape(Fk{v + 1}(idx, idx), [], 1);
    end
    withAt.lmi{b}.At = At;
    ok = ox_check_close(ok, full(-Fk{1}(idx, idx)), prob.lmi{b}.constTerm, 0, '%s: LMI %d: F_0 = -constTerm', what, b);
  end
  if ~isempty(prob.lmi)
    err = '';
    try
      ox_sdp(withAt, struct('maxIter', 1));
    catch e
      err = [e.identifier ' ' e.message];
    end
    ok = ox_check(ok, isempty(err), '%s: the written coefficients agree with the factors %s', what, err);
  end
end

% The same bound twice in the diagonal block: lo and up of box_active are
% rows x - lo >= 0 and up - x >= 0, and the Hermitian bounds of Ky Fan a
% block of order 2n each.
[~, ~, bs] = ox_read_sdpa(ox_write_sdpa(ox_compile(ex(5).P), fullfile(dir0, 'box.dat-s')));
ok = ox_check(ok, isequal(bs, [3 -6]), 'scalar bounds: one diagonal block of 2 x 3 rows (%s)', mat2str(bs));
[~, ~, bs] = ox_read_sdpa(ox_write_sdpa(ox_compile(ex(4).P), fullfile(dir0, 'kyfan.dat-s')));
ok = ox_check(ok, isequal(bs, [8 8 -2]), 'Hermitian bounds: two blocks of order 2n, the equality as two rows (%s)', ...
              mat2str(bs));

% --- SDPLIB files read and written back: the same entries, the same
% doubles (17 digits); a block's At is written as it is. arch0 has a
% diagonal block, truss1 only LMIs.
for name = {'truss1', 'arch0'}
  src = fullfile('data', 'sdplib', [name{1} '.dat-s']);
  [c0, F0, b0] = ox_read_sdpa(src);
  file = ox_write_sdpa(ox_read_sdpa(src), fullfile(dir0, [name{1} '.dat-s']));
  [c1, F1, b1] = ox_read_sdpa(file);
  ok = ox_check(ok, isequal(c0, c1) && isequal(F0, F1) && isequal(b0, b1), '%s: written back, the same entries', name{1});
end
% Without At, truss1's blocks are formed from the factor columns: the same
% entries to rounding.
p = ox_read_sdpa(fullfile('data', 'sdplib', 'truss1.dat-s'));
for b = 1:numel(p.lmi)
  p.lmi{b} = rmfield(p.lmi{b}, 'At');
end
[~, F0, ~] = ox_read_sdpa(fullfile('data', 'sdplib', 'truss1.dat-s'));
[~, F1, ~] = ox_read_sdpa(ox_write_sdpa(p, fullfile(dir0, 'truss1-factors.dat-s')));
gap = max(cellfun(@(a, b) full(max(abs(a(:) - b(:)))), F0, F1));
ok = ox_check(ok, gap <= 1e-14, 'truss1 from its factors: entries within %.1e', gap);

% Without a file name: a new temporary .dat-s.
f = ox_write_sdpa(cases(end).prob);
ok = ox_check(ok, exist(f, 'file') == 2 && numel(f) > 6 && strcmp(f(end - 5:end), '.dat-s'), ...
              'no file name: a temporary .dat-s (%s)', f);
delete(f);

% --- Wrong inputs, one row each.
good = cases(end).prob;
noLayout = rmfield(good, 'layout');
shortC = good; shortC.c = [1; 2; 3];
badRows = ox_compile(ex(2).P, 'written'); badRows.lmi{1}.symPlusFactors = badRows.lmi{1}.symPlusFactors(1:end - 1, :);
badScalar = ox_compile(ex(1).P); badScalar.lmi{1}.scalarCounts(1, 1) = 7;
badFloor = ox_compile(ex(4).P); badFloor.floor(1).symIndex = 2;
bare = struct('layout', [0 0 0 1], 'c', 1);
nanConst = good; nanConst.lmi{1}.constTerm(1, 1) = NaN;
infCost = good; infCost.c(1) = Inf;
nanBound = ox_compile(ex(5).P); nanBound.lo(2) = NaN;
infRow = good; infRow.lp.h(1) = -Inf;
% An LMI of order 0 is left out: it constrains nothing.
empty0 = good; empty0.lmi{end + 1} = struct('constTerm', zeros(0), 'scalarCounts', zeros(2, 2));
[~, ~, bs] = ox_read_sdpa(ox_write_sdpa(empty0, fullfile(dir0, 'empty0.dat-s')));
ok = ox_check(ok, isequal(bs, [2 -3]), 'an LMI of order 0 is left out (%s)', mat2str(bs));
rows = {
  @() ox_write_sdpa(good, fullfile(dir0, 'no-such-folder', 'x.dat-s')), 'ox_write_sdpa:notWritable', 'a folder that does not exist'
  @() ox_write_sdpa(good, 3), 'ox_write_sdpa:badInput', 'a file name that is a number'
  @() ox_write_sdpa(ex(1).P, fullfile(dir0, 'x.dat-s')), 'ox_write_sdpa:notCompiled', 'a builder problem'
  @() ox_write_sdpa(noLayout, fullfile(dir0, 'x.dat-s')), 'ox_write_sdpa:badProblem', 'no layout'
  @() ox_write_sdpa(42, fullfile(dir0, 'x.dat-s')), 'ox_write_sdpa:badProblem', 'not a struct'
  @() ox_write_sdpa(shortC, fullfile(dir0, 'x.dat-s')), 'ox_write_sdpa:badProblem', 'c of the wrong length'
  @() ox_write_sdpa(badRows, fullfile(dir0, 'x.dat-s')), 'ox_write_sdpa:badProblem', 'factor rows that do not fit the counts'
  @() ox_write_sdpa(badScalar, fullfile(dir0, 'x.dat-s')), 'ox_write_sdpa:badProblem', 'scalar counts that do not fit the columns'
  @() ox_write_sdpa(badFloor, fullfile(dir0, 'x.dat-s')), 'ox_write_sdpa:badProblem', 'a floor on a block that does not exist'
  @() ox_write_sdpa(bare, fullfile(dir0, 'x.dat-s')), 'ox_write_sdpa:noCone', 'no constraint at all'
  @() ox_write_sdpa(nanConst, fullfile(dir0, 'x.dat-s')), 'ox_write_sdpa:badProblem', 'NaN in a constant term'
  @() ox_write_sdpa(infCost, fullfile(dir0, 'x.dat-s')), 'ox_write_sdpa:badProblem', 'Inf in the cost'
  @() ox_write_sdpa(nanBound, fullfile(dir0, 'x.dat-s')), 'ox_write_sdpa:badProblem', 'NaN as a bound'
  @() ox_write_sdpa(infRow, fullfile(dir0, 'x.dat-s')), 'ox_write_sdpa:badProblem', 'Inf in an LP row'
  @() ox_write_sdpa(), 'ox_write_sdpa:badProblem', 'no input'
};
for r = 1:size(rows, 1)
  ok = ox_check_error(ok, rows{r, 1}, rows{r, 2}, rows{r, 3});
end

confirm_recursive_rmdir(false);
rmdir(dir0, 's');
ox_finish(ok);
