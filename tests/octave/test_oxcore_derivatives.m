% TEST_OXCORE_DERIVATIVES  Gradient and Hessian of the built oxcore in Octave.
%   Against the dense reference ref_oxcore on random mixed problems (cross
%   blocks on and off, A positive definite and indefinite), against central
%   differences of -log det A(x) computed from oxcore's own A, and the
%   singular-A warning.
1;

% Inputs of oxcore for a problem described by its sizes and term counts:
%   sym  rows [n, added, subtracted, paired]   skew rows [k, paired]
%   rect rows [p, q, paired]                   scal rows [added, subtracted]
% A0 makes A well conditioned: alpha*D plus a small symmetric part, D = I or,
% when indefinite, a diagonal of alternating signs; alpha dominates the terms.
function in = make_problem(d, sym, skew, rect, scal, seed, indefinite)
  randn('state', seed);
  sym = reshape(sym, [], 4); skew = reshape(skew, [], 2);
  rect = reshape(rect, [], 3); scal = reshape(scal, [], 2);
  in = cell(1, 23);
  in{1} = [rows(sym), rows(skew), rows(rect), rows(scal), sym(:, 1)', skew(:, 1)', rect(:, 1)', rect(:, 2)'];
  in{2} = sym(:, 2:4);
  n = sym(:, 1);
  in{3} = randn(sum(n .* sym(:, 2)), d);
  in{4} = randn(sum(n .* sym(:, 3)), d);
  in{5} = randn(sum(n .* sym(:, 4)), d);
  in{6} = randn(sum(n .* sym(:, 4)), d);
  in{7} = randn(sum(n .* (n + 1) / 2), 1);
  in{8} = skew(:, 2);
  k = skew(:, 1);
  in{9} = randn(sum(k .* skew(:, 2)), d);
  in{10} = randn(sum(k .* skew(:, 2)), d);
  in{11} = randn(sum(k .* (k - 1) / 2), 1);
  in{12} = rect(:, 3);
  in{13} = randn(sum(rect(:, 1) .* rect(:, 3)), d);
  in{14} = randn(sum(rect(:, 2) .* rect(:, 3)), d);
  in{15} = randn(sum(rect(:, 1) .* rect(:, 2)), 1);
  in{16} = scal;
  U = randn(d, sum(scal(:, 1)));
  W = randn(d, sum(scal(:, 2)));
  in{17} = [U; 1e3 * ones(1, columns(U))];   % a row past d that must not be read
  in{18} = W;
  in{19} = randn(rows(scal), 1);
  in{20} = [U, W];
  in{21} = [U, W]';
  in{23} = [0 1];
  in{22} = zeros(d);
  M = ref_oxcore(in);                        % block terms alone
  S = 0.1 * randn(d); S = (S + S') / 2;
  alpha = 2 * (norm(M, 'fro') + norm(S, 'fro')) + 1;
  D = ones(d, 1);
  if indefinite
    D(2:2:end) = -1;
  end
  A0 = S + alpha * diag(D);
  in{22} = triu(A0) + tril(100 + rand(d), -1);   % the lower triangle is not part of A
end

function e = rel_err(got, want)
  if norm(want(:)) == 0
    e = norm(got(:));
  else
    e = norm(got(:) - want(:)) / norm(want(:));
  end
end

% Kind (1 sym, 2 skew, 3 rect, 4 scalar) of every packed entry.
function kind = entry_kinds(in)
  lay = fix(in{1});
  ns = lay(1); nk = lay(2); nr = lay(3); nv = lay(4);
  n = lay(4 + (1:ns)); k = lay(4 + ns + (1:nk));
  p = lay(4 + ns + nk + (1:nr)); q = lay(4 + ns + nk + nr + (1:nr));
  kind = [ones(1, sum(n .* (n + 1) / 2)), 2 * ones(1, sum(k .* (k - 1) / 2)), ...
          3 * ones(1, sum(p .* q)), 4 * ones(1, nv)];
end

function s = ifelse_str(indefinite)
  if indefinite
    s = 'indefinite';
  else
    s = 'positive definite';
  end
end

% Packed vector of a problem, and the inputs for another packed vector.
function x = packed(in)
  x = [in{7}(:); in{11}(:); in{15}(:); in{19}(:)];
end
function in = with_packed(in, x)
  a = numel(in{7}); b = numel(in{11}); c = numel(in{15});
  in{7} = x(1:a); in{11} = x(a + (1:b)); in{15} = x(a + b + (1:c)); in{19} = x(a + b + c + 1:end);
end

function f = neg_log_det(in)
  in{23} = [1 0];
  A = oxcore(in{:});
  f = -2 * sum(log(diag(chol(A))));
end

function [g, H] = derivs(in, cross)
  in{23} = [0 cross];
  [~, ~, g, H] = oxcore(in{:});
end

problems = {
  {'all four kinds, several blocks', 6, [2 1 1 1; 1 2 0 1; 3 0 1 0], [3 2; 1 1; 2 1], [2 3 1; 0 2 1; 1 1 2], [1 1; 0 0; 2 0], 11}
  {'symmetric and scalar', 5, [3 1 0 1], zeros(0, 2), zeros(0, 3), [2 1; 1 0], 12}
  {'skew (order 1 too) and rectangular (an empty side too)', 4, zeros(0, 4), [1 2; 3 1], [2 0 1; 2 2 1], zeros(0, 2), 13}
  {'more factor rows than d', 3, [3 2 1 2], [3 2], [3 3 1], [2 2], 14}
};
tol = 1e-10;
ok = true;

for i = 1:numel(problems)
  pr = problems{i};
  for indefinite = [false true]
    printf('%s, %s A\n', pr{1}, ifelse_str(indefinite));
    in = make_problem(pr{2}, pr{3}, pr{4}, pr{5}, pr{6}, pr{7}, indefinite);
    [Aref, gref, Href] = ref_oxcore(in);
    N = numel(gref);
    lastwarn('');
    [A, st, g, H] = oxcore(in{:});
    ok = ox_check(ok, st == 1 && isequal(size(g), [N 1]) && isequal(size(H), [N N]), 'status 1, grad N x 1, hess N x N');
    ok = ox_check(ok, rel_err(A, Aref) <= tol, 'A matches the reference (relative error %.1e)', rel_err(A, Aref));
    ok = ox_check(ok, rel_err(g, gref) <= tol, 'grad matches the reference (relative error %.1e)', rel_err(g, gref));
    ok = ox_check(ok, rel_err(H, Href) <= tol, 'hess with cross blocks matches the reference (relative error %.1e)', rel_err(H, Href));
    ok = ox_check(ok, isequal(H, H'), 'hess exactly symmetric');
    ok = ox_check(ok, isempty(lastwarn()), 'no warning');

    [g0, H0] = derivs(in, 0);
    kind = entry_kinds(in);
    same = kind' == kind;
    ok = ox_check(ok, all(H0(~same) == 0), 'without cross blocks every entry between two kinds is 0');
    ok = ox_check(ok, rel_err(H0, Href .* same) <= tol && isequal(g0, g), 'hess without cross blocks matches the reference');
    [g2, H2] = derivs(in, 2);
    ok = ox_check(ok, isequal(g2, g0) && isequal(H2, H0), 'control (0, 2) gives the same as (0, 0)');

    % Central differences of -log det A(x), from oxcore's own A, and of its gradient.
    x = packed(in);
    h = 1e-5;
    gfd = zeros(N, 1);
    Hfd = zeros(N);
    for t = 1:N
      e = zeros(N, 1); e(t) = h;
      if ~indefinite
        gfd(t) = (neg_log_det(with_packed(in, x + e)) - neg_log_det(with_packed(in, x - e))) / (2 * h);
      end
      Hfd(:, t) = (derivs(with_packed(in, x + e), 1) - derivs(with_packed(in, x - e), 1)) / (2 * h);
    end
    if ~indefinite
      ok = ox_check(ok, rel_err(g, gfd) <= 1e-6, 'grad matches central differences of -log det A (relative error %.1e)', rel_err(g, gfd));
    end
    ok = ox_check(ok, rel_err(H, Hfd) <= 1e-6, 'hess matches central differences of grad (relative error %.1e)', rel_err(H, Hfd));
  end
end

% An exactly singular A (all values 0, A0 of rank 1 in powers of two): the
% singular warning, and outputs of the right shapes.
in = make_problem(3, [2 1 0 1], [2 1], [1 2 1], [1 1], 21, false);
in = with_packed(in, zeros(size(packed(in))));
v = [1; 2; 4];
in{22} = v * v';
lastwarn('');
[A, st, g, H] = oxcore(in{:});
[~, id] = lastwarn();
N = numel(packed(in));
ok = ox_check(ok, strcmp(id, 'oxcore:singular'), 'singular A warns with oxcore:singular');
ok = ox_check(ok, isequal(size(g), [N 1]) && isequal(size(H), [N N]), 'singular A still returns grad and hess');

% No variables: grad 0 x 1 and hess 0 x 0.
in = make_problem(3, zeros(0, 4), zeros(0, 2), zeros(0, 3), zeros(0, 2), 22, false);
[~, ~, g, H] = oxcore(in{:});
ok = ox_check(ok, isequal(size(g), [0 1]) && isequal(size(H), [0 0]), 'N = 0: grad 0 x 1, hess 0 x 0');

ox_finish(ok);
