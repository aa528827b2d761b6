function rows = ox_warmstart_bench(steps, runs)
% OX_WARMSTART_BENCH  Cold and warm solves of sweeps of nearby problems.
%
%   rows = ox_warmstart_bench()
%   rows = ox_warmstart_bench(steps, runs)
%
%   Five sweeps of `steps` problems each (10 by default), every problem
%   solved twice by ox_sdp with method 'nt': cold, and warm from the
%   previous problem's warm solution (opts.x0 = x, opts.dual0 = info):
%     cost       an SDPA problem (60 variables, one block of order 40)
%                whose cost moves by 1 % of its norm per step
%     constant   the same problem, its constant term F0 moved by 0.01 M
%                per step (M symmetric random of norm 1; the margin of
%                the strictly feasible point is I)
%     infeasible the same with steps of 0.25 M: the problems turn
%                infeasible on the way (the statuses must agree)
%     lyapunov   minimise trace(X) s.t. A'X + XA + I <= 0, X >= 0 through
%                the builder, n = 20, A moved by 2 % of a random matrix
%     boundedreal the squared H-infinity norm of a system with 15 states,
%                2 inputs and 2 outputs (the bounded-real lemma), its A
%                moved the same way
%   Prints one line per problem (iterations and solver time of each
%   solve, the best info.time of `runs` runs, 3 by default; the status, which must be the same for both) and one line per
%   sweep (totals, iterations saved, the largest relative difference of
%   the warm objective from the cold one); rows holds the
%   per-problem numbers. `make warmstart` runs it with one BLAS thread.
  if nargin < 1, steps = 10; end
  if nargin < 2, runs = 3; end
  rand('seed', 1);
  randn('seed', 1);
  nt = struct('method', 'nt');
  sweeps = sweep_table();
  rows = struct('sweep', {}, 'step', {}, 'coldIter', {}, 'coldTime', {}, 'warmIter', {}, 'warmTime', {}, ...
                'status', {}, 'diff', {});
  fprintf('%-12s %4s %10s %10s %10s %10s %11s %9s\n', 'sweep', 'step', 'cold iter', 'cold s', 'warm iter', ...
          'warm s', 'status', 'diff');
  totals = {};
  for s = 1:size(sweeps, 1)
    name = sweeps{s, 1};
    make = sweeps{s, 2};
    first = numel(rows) + 1;
    for k = 0:steps - 1
      p = make(k);
      [xc, ic] = best_of(p, nt, runs);
      if k == 0
        xw = xc;
        iw = ic;
      else
        o = nt;
        o.x0 = prev;
        o.dual0 = previnfo;
        [xw, iw] = best_of(p, o, runs);
      end
      if ~strcmp(ic.status, iw.status)
        error('ox_warmstart_bench:status', 'ox_warmstart_bench: %s step %d: cold %s, warm %s', name, k, ...
              ic.status, iw.status);
      end
      r.sweep = name;
      r.step = k;
      r.coldIter = ic.iterations;
      r.coldTime = ic.time;
      r.warmIter = iw.iterations;
      r.warmTime = iw.time;
      r.status = ic.status;
      r.diff = 0;  % a certificate has no value to compare
      if strcmp(ic.status, 'solved')
        r.diff = abs(iw.primal - ic.primal) / (1 + abs(ic.primal));
      end
      rows(end + 1) = r;
      fprintf('%-12s %4d %10d %10.4f %10d %10.4f %11s %9.1e\n', name, k, r.coldIter, r.coldTime, r.warmIter, ...
              r.warmTime, r.status, r.diff);
      prev = xw;
      previnfo = iw;
    end
    these = rows(first:end);
    totals(end + 1, :) = {name, sum([these.coldIter]), sum([these.coldTime]), sum([these.warmIter]), ...
                          sum([these.warmTime]), max([these.diff])};
  end
  fprintf('\n| sweep | problems | cold iterations | cold time (s) | warm iterations | warm time (s) | saved iterations | largest difference |\n');
  fprintf('|---|---|---|---|---|---|---|---|\n');
  for s = 1:size(totals, 1)
    t = totals(s, :);
    fprintf('| %s | %d | %d | %.3f | %d | %.3f | %d (%.0f %%) | %.1e |\n', t{1}, steps, t{2}, t{3}, t{4}, t{5}, ...
            t{2} - t{4}, 100 * (t{2} - t{4}) / t{2}, t{6});
  end
end

function [x, info] = best_of(p, opts, runs)
  % The solve repeated: its time the least of the runs (they take the
  % same iterations); the first solves of a session pay for fresh pages.
  [x, info] = ox_sdp(p, opts);
  for r = 2:runs
    [~, again] = ox_sdp(p, opts);
    info.time = min(info.time, again.time);
  end
end

function sweeps = sweep_table()
  % The SDPA problem: F0 = sum xh_i F_i - I (strictly feasible at xh),
  % c_i = <F_i, Zh> with Zh > 0 (strictly dual feasible).
  m = 60;
  d = 40;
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
  n = 20;
  A = -2 * eye(n) + triu(reshape(mod((1:n * n) * 7, 11) / 11, n, n), 1);
  EA = randn(n) / n;
  nb = 15;
  Ab = -eye(nb) + 0.3 * randn(nb);
  Ab = Ab - max(0, max(real(eig(Ab))) + 0.5) * eye(nb);
  Bb = randn(nb, 2);
  Cb = randn(2, nb);
  Eb = randn(nb) / nb;
  sweeps = {
    'cost',        @(k) ox_sdpa(c + 0.01 * k * dc, F, d)
    'constant',    @(k) ox_sdpa(c, [{F{1} + 0.01 * k * dF}, F(2:end)], d)
    'infeasible',  @(k) ox_sdpa(c, [{F{1} + 0.25 * k * dF}, F(2:end)], d)
    'lyapunov',    @(k) lyapunov_problem(A + 0.02 * k * EA)
    'boundedreal', @(k) bounded_real_problem(Ab + 0.02 * k * Eb, Bb, Cb)
  };
end

function p = lyapunov_problem(A)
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

function p = bounded_real_problem(A, B, C)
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
