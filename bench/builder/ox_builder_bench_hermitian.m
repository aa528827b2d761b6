function rows = ox_builder_bench_hermitian(sizes, reps, writtenReps)
% OX_BUILDER_BENCH_HERMITIAN  Complex max-cut with a Hermitian primal-form H: through the dual against as written.
%
%   rows = ox_builder_bench_hermitian()
%   rows = ox_builder_bench_hermitian(sizes, reps, writtenReps)
%
%   For each n in sizes (default [40 80]) the complex max-cut relaxation
%   of a random graph with unit complex weights (edges with probability
%   1/2, phases uniform, rand('seed', n)), maximise <C, H> = trace(C H)
%   over Hermitian H >= 0 with diag(H) = 1, C = (Diag(|A| 1) - A) / 4, is
%   built once with the builder (H a 'hermitian' variable,
%   ox_bound(P, 'H', '>=', zeros(n)), diag(H) = 1 in one ox_equal) and
%   solved two ways in the same run:
%     dual     ox_compile(P): the LMI Diag(y) - C >= 0 in its real form of
%              order 2n over n multipliers
%     written  ox_compile(P, 'written'): n^2 unknowns (Re H, Im H) and the
%              oxfloor bound of order 2n
%   reps runs of the dual form and writtenReps of the written one (default
%   3 and 3; the medians are printed; make builder-bench runs n = 80 as
%   written once: 269 s where the dual takes 0.014 s). compile is tic/toc of ox_compile,
%   solve the solver's info.time. Prints one table; rows holds n, form
%   (1 dual, 2 written), iterations, compile, solve, value, relative
%   difference to the dual form's value, solve / dual's solve, and the
%   largest difference of H between the forms (0 in the dual's row).
  if nargin < 1 || isempty(sizes)
    sizes = [40 80];
  end
  if nargin < 2 || isempty(reps)
    reps = 3;
  end
  if nargin < 3 || isempty(writtenReps)
    writtenReps = 3;
  end
  % A first solve, untimed, so that loading the modules is not counted.
  ox_sdp(ox_sdpa(1, {sparse(1), speye(1)}, 1));
  fprintf('complex max-cut relaxation, random graph G(n, 1/2), unit complex weights; medians; OPENBLAS_NUM_THREADS=%s\n', ...
          getenv('OPENBLAS_NUM_THREADS'));
  fprintf('%5s %-8s %4s %8s %5s %8s %8s %17s %9s %8s %8s\n', 'n', 'form', 'runs', 'status', 'iter', 'comp/s', ...
          'solve/s', 'value', 'rel.diff', 'solve/d', '|dH|');
  rows = [];
  for n = sizes
    rand('seed', n);
    A = triu(rand(n) < 0.5, 1) .* exp(2i * pi * rand(n));
    A = A + A';
    C = (diag(sum(abs(A), 2)) - A) / 4;
    P = ox_var(ox_problem(), 'H', 'hermitian', n);
    P = ox_bound(P, 'H', '>=', zeros(n));
    P = ox_equal(P, 'H', 'diag', 1);
    P = ox_cost(P, 'H', -C);
    forms = {'auto', 'written'};
    runs = [reps, writtenReps];
    res = cell(1, 2);
    for f = 1:2
      t = zeros(runs(f), 2);
      for r = 1:runs(f)
        t0 = tic();
        prob = ox_compile(P, forms{f});
        t(r, 1) = toc(t0);
        [x, info] = ox_sdp(prob);
        t(r, 2) = info.time;
      end
      t = median(t, 1);
      res{f} = struct('value', -info.primal, 'status', info.status, 'iter', info.iterations, 'compile', t(1), ...
                      'solve', t(2), 'H', ox_value(P, x, 'H'), 'dual', isfield(info, 'form'));
    end
    if ~res{1}.dual
      error('ox_builder_bench_hermitian: ox_compile did not pick the dual at n = %d', n);
    end
    ref = res{1};
    names = {'dual', 'written'};
    for f = 1:2
      s = res{f};
      rel = abs(s.value - ref.value) / max(1, abs(ref.value));
      dH = max(abs(s.H(:) - ref.H(:)));
      fprintf('%5d %-8s %4d %8s %5d %8.3f %8.3f %17.9f %9.2e %8.1f %8.1e\n', n, names{f}, runs(f), s.status, s.iter, ...
              s.compile, s.solve, s.value, rel, s.solve / ref.solve, dH);
      rows = [rows; n, f, s.iter, s.compile, s.solve, s.value, rel, s.solve / ref.solve, dH];  %#ok<AGROW>
    end
  end
end
