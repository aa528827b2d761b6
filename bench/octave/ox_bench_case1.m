function ox_bench_case1(moduleDir, reps)
% OX_BENCH_CASE1  Benchmark case 1 inside Octave: oxcore against the floor.
%
%   ox_bench_case1(moduleDir)
%   ox_bench_case1(moduleDir, reps)
%
%   Times oxcore on case 1 of make bench (one symmetric block of order 100
%   with one added term, d = 100, so N = 5050 and hess is a 204 MB array)
%   against ox_create_write(N), a MEX file that creates an N x N array with
%   mxCreateDoubleMatrix, writes every entry once and returns it: Octave's
%   own cost of making and returning the Hessian. moduleDir holds oxcore.mex
%   (for example build/octave); ox_create_write.cpp is compiled next to this
%   file into a temporary folder. The two are called alternately reps times
%   (default 11); the output gives the median, the spread (min to max) and
%   the ratio of the medians. Set OPENBLAS_NUM_THREADS=1 before starting
%   Octave, as make bench does.
%
%   See also OXCORE.
  if nargin < 2
    reps = 11;
  end
  here = fileparts(mfilename('fullpath'));
  tmp = tempname();
  mkdir(tmp);
  cleanup = onCleanup(@() confirm_recursive_rmdir_off(tmp));
  mkoctfile('--mex', '-o', fullfile(tmp, 'ox_create_write'), fullfile(here, 'ox_create_write.cpp'));
  addpath(tmp);
  addpath(moduleDir);

  n = 100;
  d = 100;
  in = case1_inputs(n, d);
  N = n * (n + 1) / 2;
  tCall = zeros(reps, 1);
  tFloor = zeros(reps, 1);
  [~, ~, ~, H] = oxcore(in{:});          % warm-up: load the module, check the shape
  if ~isequal(size(H), [N N])
    error('ox_bench_case1:badSize', 'oxcore returned a hess of %d x %d.', rows(H), columns(H));
  end
  clear H;
  F = ox_create_write(N);
  clear F;
  for r = 1:reps
    t0 = tic();
    [~, ~, ~, H] = oxcore(in{:});
    tCall(r) = toc(t0);
    clear H;
    t0 = tic();
    F = ox_create_write(N);
    tFloor(r) = toc(t0);
    clear F;
  end
  fprintf('Octave, case 1 (N = %d), %d alternating runs, ms: median [min, max]\n', N, reps);
  fprintf('  oxcore full call                        %8.1f [%.1f, %.1f]\n', ...
          1e3 * median(tCall), 1e3 * min(tCall), 1e3 * max(tCall));
  fprintf('  floor: mxCreateDoubleMatrix, write, return %5.1f [%.1f, %.1f]\n', ...
          1e3 * median(tFloor), 1e3 * min(tFloor), 1e3 * max(tFloor));
  fprintf('  call / floor (medians)                  %8.2f\n', median(tCall) / median(tFloor));
  rmpath(tmp);
end

function in = case1_inputs(n, d)
% The 23 oxcore inputs of case 1: one symmetric block of order n with one
% added term L'XL, L random n x d, X = 0, A0 = alpha I with alpha large
% against the term, derivatives asked for.
  randn('seed', 1100);
  L = randn(n, d) / sqrt(d);
  in = {[1 0 0 0 n], [1 0 0], L, zeros(0, d), zeros(0, d), zeros(0, d), ...
        0.01 * randn(n * (n + 1) / 2, 1), zeros(0, 1), zeros(0, d), zeros(0, d), zeros(0, 1), ...
        zeros(0, 1), zeros(0, d), zeros(0, d), zeros(0, 1), zeros(0, 2), zeros(d, 0), zeros(d, 0), ...
        zeros(0, 1), zeros(d, 0), zeros(0, d), 10 * eye(d), [0 0]};
end

function confirm_recursive_rmdir_off(folder)
  old = confirm_recursive_rmdir(false);
  rmdir(folder, 's');
  confirm_recursive_rmdir(old);
end
