function rows = ox_builder_bench_mixed(n, ds, k, reps)
% OX_BUILDER_BENCH_MIXED  Mixed problems in both forms, for ox_compile's choice.
%
%   rows = ox_builder_bench_mixed()
%   rows = ox_builder_bench_mixed(n, ds, k, reps)
%
%   A primal-form X (order n, default 30) coupled through equalities and
%   the cost with scalars y (k entries, default 10) and s in one LMI of
%   order d (each of ds, default [10 20 30 40 50]):
%     minimise <C, X> + s
%     subject to diag(X) = 1, <B_i, X> = y_i (i = 1..k),
%                s I - (M_0 + sum_i y_i M_i) >= 0        (order d)
%   solved as written (ox_compile(P, 'written'): n(n+1)/2 entries of X)
%   and through the dual (ox_compile(P, 'dual'): d(d+1)/2 entries of the
%   LMI's dual), reps times each (default 3, medians). The table gives
%   what the rule of ox_compile compares (n(n+1)/2 against d(d+1)/2), the
%   form it picks, both solve times (info.time) and their values.
  if nargin < 1 || isempty(n), n = 30; end
  if nargin < 2 || isempty(ds), ds = [10 20 30 40 50]; end
  if nargin < 3 || isempty(k), k = 10; end
  if nargin < 4 || isempty(reps), reps = 3; end
  ox_sdp(ox_sdpa(1, {sparse(1), speye(1)}, 1));
  fprintf('mixed: X of order %d, %d scalars y and s in an LMI of order d; medians of %d runs\n', n, k, reps);
  fprintf('%4s %8s %8s %8s %10s %10s %9s %18s %9s\n', 'd', 'n(n+1)/2', 'd(d+1)/2', 'rule', 'written/s', 'dual/s', ...
         'dual/wr', 'value', 'rel.diff');
  rows = [];
  for d = ds
    randn('seed', 100 + d);
    sym = @(A) (A + A') / 2;
    C = sym(randn(n));
    P = ox_var(ox_problem(), 'X', 'psd', n);
    P = ox_var(P, 'y', 'scalar', k);
    P = ox_var(P, 's', 'scalar');
    for i = 1:n
      P = ox_equal(P, 'X', sparse(i, i, 1, n, n), 1);
    end
    for i = 1:k
      e = zeros(k, 1); e(i) = -1;
      P = ox_equal(P, 'X', sym(randn(n)) / n, 'y', e, 0);
    end
    P = ox_lmi(P, 'L', -sym(randn(d)));
    P = ox_term(P, 'L', 's', eye(d));
    for i = 1:k
      P = ox_term(P, 'L', {'-y', i}, sym(randn(d)));
    end
    P = ox_cost(P, 'X', C);
    P = ox_cost(P, 's', 1);
    auto = ox_compile(P);
    rule = 'written';
    if strcmp(auto.builder.form, 'dual')
      rule = 'dual';
    end
    t = zeros(reps, 2); v = zeros(1, 2);
    forms = {'written', 'dual'};
    for f = 1:2
      prob = ox_compile(P, forms{f});
      for r = 1:reps
        [x, info] = ox_sdp(prob);
        t(r, f) = info.time;
      end
      v(f) = info.primal;
    end
    t = median(t, 1);
    rel = abs(v(2) - v(1)) / max(1, abs(v(1)));
    fprintf('%4d %8d %8d %8s %10.3f %10.3f %9.2f %18.10f %9.2e\n', d, n * (n + 1) / 2, d * (d + 1) / 2, rule, t(1), ...
           t(2), t(2) / t(1), v(1), rel);
    rows = [rows; d, n * (n + 1) / 2, d * (d + 1) / 2, strcmp(rule, 'dual'), t, t(2) / t(1), v(1), rel];  %#ok<AGROW>
  end
end
