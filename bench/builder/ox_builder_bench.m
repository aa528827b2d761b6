function rows = ox_builder_bench(sizes, reps, written)
% OX_BUILDER_BENCH  Max-cut in primal form through the builder against the dual form.
%
%   rows = ox_builder_bench()
%   rows = ox_builder_bench(sizes, reps, written)
%
%   For each n in sizes (default [60 100 200]) the max-cut relaxation of a
%   random graph (edges with probability 1/2, rand('seed', n)), maximise
%   <C, X> subject to X >= 0, diag(X) = 1, C = (Diag(A 1) - A) / 4, is
%   solved in the same run
%     primal   through the builder: X a 'psd' variable, diag(X) = 1 in one ox_equal,
%              ox_compile (which solves it through the dual), ox_sdp
%     dual     written in dual form by hand: minimise sum(y) subject to
%              Diag(y) - C >= 0, through ox_sdpa and ox_sdp
%     written  (the sizes in written, default [60]) the builder's problem
%              as written, ox_compile(P, 'written'): n(n+1)/2 unknowns
%   reps times each (default 3; the medians are printed). Times by
%   tic/toc: build (the builder calls, or the matrices and ox_sdpa for the
%   dual form), compile (ox_compile), total (build, compile and ox_sdp);
%   solve is the solver's info.time. Prints one table; rows holds its
%   numbers: n, form (1 dual, 2 primal, 3 written), iterations, build,
%   compile, solve, total, value, relative difference to the dual form's
%   value, solve / dual's solve, total / dual's total.
  if nargin < 1 || isempty(sizes)
    sizes = [60 100 200];
  end
  if nargin < 2 || isempty(reps)
    reps = 3;
  end
  if nargin < 3
    written = 60;
  end
  % A first solve, untimed, so that loading the modules is not counted.
  ox_sdp(ox_sdpa(1, {sparse(1), speye(1)}, 1));
  fprintf('max-cut relaxation, random graph G(n, 1/2); medians of %d runs; OPENBLAS_NUM_THREADS=%s\n', reps, ...
         getenv('OPENBLAS_NUM_THREADS'));
  fprintf('%5s %-8s %8s %5s %8s %8s %8s %8s %17s %9s %7s %7s\n', 'n', 'form', 'status', 'iter', 'build/s', ...
         'comp/s', 'solve/s', 'total/s', 'value', 'rel.diff', 'solve/d', 'total/d');
  rows = [];
  for n = sizes
    rand('seed', n);
    A = triu(rand(n) < 0.5, 1);
    A = A + A';
    C = (diag(sum(A, 2)) - A) / 4;
    forms = {'dual', 'primal'};
    if any(written == n)
      forms{end + 1} = 'written';
    end
    res = struct();
    for f = 1:numel(forms)
      t = zeros(reps, 4);
      for r = 1:reps
        t0 = tic();
        [value, info, t(r, 1:2)] = solveForm(forms{f}, C, n);
        t(r, 4) = toc(t0);
        t(r, 3) = info.time;
      end
      t = median(t, 1);
      res.(forms{f}) = struct('value', value, 'status', info.status, 'iter', info.iterations, ...
                              'build', t(1), 'compile', t(2), 'solve', t(3), 'total', t(4));
    end
    ref = res.dual.value;
    for f = 1:numel(forms)
      s = res.(forms{f});
      rel = abs(s.value - ref) / max(1, abs(ref));
      fprintf('%5d %-8s %8s %5d %8.3f %8.3f %8.3f %8.3f %17.9f %9.2e %7.2f %7.2f\n', n, forms{f}, s.status, s.iter, ...
             s.build, s.compile, s.solve, s.total, s.value, rel, s.solve / res.dual.solve, s.total / res.dual.total);
      rows = [rows; n, f, s.iter, s.build, s.compile, s.solve, s.total, s.value, rel, s.solve / res.dual.solve, ...
              s.total / res.dual.total];  %#ok<AGROW>
    end
  end
end

function [value, info, t] = solveForm(form, C, n)
% t: build and compile times.
  t = zeros(1, 2);
  t0 = tic();
  switch form
    case 'dual'
      F = [{sparse(C)}, arrayfun(@(i) sparse(i, i, 1, n, n), 1:n, 'UniformOutput', false)];
      prob = ox_sdpa(ones(n, 1), F, n);
      t(1) = toc(t0);
      [y, info] = ox_sdp(prob);
      value = info.primal;
    otherwise
      P = ox_var(ox_problem(), 'X', 'psd', n);
      P = ox_equal(P, 'X', 'diag', 1);
      P = ox_cost(P, 'X', -C);
      t(1) = toc(t0);
      t1 = tic();
      if strcmp(form, 'primal')
        prob = ox_compile(P);
      else
        prob = ox_compile(P, 'written');
      end
      t(2) = toc(t1);
      [x, info] = ox_sdp(prob);
      value = -info.primal;
  end
end
