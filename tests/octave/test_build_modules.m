% TEST_BUILD_MODULES  build_modules.m builds working modules.
%   Builds the modules with build_modules.m into a temporary folder and
%   calls each of the fresh builds once with a result known in closed form
%   (the solver oxsdp on the largest eigenvalue of a 3 x 3 matrix).

ok = true;
out = tempname();
try
  root = pwd();                       % CTest runs the Octave tests from the repo root
  if ~exist(fullfile(root, 'build_modules.m'), 'file')
    root = fileparts(fileparts(fileparts(mfilename('fullpath'))));
  end
  mkdir(out);
  addpath(root);
  build_modules(out);
  addpath(out);                       % ahead of any other build on the path
  for name = {'oxcore', 'oxfloor', 'oxceil', 'oxbox', 'oxsdp'}
    where = which(name{1});
    ok = ox_check(ok, strcmp(fileparts(where), out), '%s resolves to the fresh build (%s)', name{1}, where);
    ok = ox_check(ok, exist(fullfile(out, [name{1}, '.m']), 'file') == 2, 'help file %s.m copied', name{1});
  end

  % oxcore: one symmetric block of order 2, A = A0 + L'XL, and the
  % derivatives of -log det A in closed form: g_t = -<inv(A), L'E_tL>.
  L = [1 0 1; 0 1 1];  X = [1 0.5; 0.5 2];  e = [];
  A0 = 4 * eye(3);
  [A, s, g, H] = oxcore([1 0 0 0 2], [1 0 0], L, e, e, e, X(tril(true(2))), e, e, e, e, ...
                        e, e, e, e, e, e, e, e, e, e, A0, [0 1]);
  W = inv(A0 + L' * X * L);
  B = {L' * [1 0; 0 0] * L, L' * [0 1; 1 0] * L, L' * [0 0; 0 1] * L};
  gx = cellfun(@(Bt) -trace(W * Bt), B)';
  Hx = zeros(3);
  for i = 1:3
    for j = 1:3
      Hx(i, j) = trace(W * B{i} * W * B{j});
    end
  end
  tol = 1e-12;
  ok = ox_check_close(ok, A, A0 + L' * X * L, tol, 'oxcore A');
  ok = ox_check(ok, isequal(s, 1), 'oxcore status 1');
  ok = ox_check_close(ok, g, gx, tol, 'oxcore grad');
  ok = ox_check_close(ok, H, Hx, tol, 'oxcore hess');

  % oxfloor / oxceil, order 1: Q = q I (2 x 2), -log det Q = -2 log q.
  [g, H, Q] = oxfloor([1 1 0 0 1 1], 2, 1, 1, 0.5, 0, 0, 0);      % q = 2 - 0.5
  ok = ox_check_close(ok, Q, 1.5 * eye(2), tol, 'oxfloor Q');
  ok = ox_check_close(ok, g, -2 / 1.5, tol, 'oxfloor grad');
  ok = ox_check_close(ok, H, 2 / 1.5^2, tol, 'oxfloor hess');
  [g, H, Q] = oxceil([1 1 0 0 1 1], 2, 1, 1, 3, 0, 0, 0);         % q = 3 - 2
  ok = ox_check_close(ok, Q, eye(2), tol, 'oxceil Q');
  ok = ox_check_close(ok, g, 2, tol, 'oxceil grad');
  ok = ox_check_close(ok, H, 2, tol, 'oxceil hess');

  % oxbox: two scalars in (0, 1) and (-1, 2).
  [s, g, H, slack, r] = oxbox([0 0 0 2], [0.5; 0], [0; -1], [1; 2], zeros(2, 1), zeros(2));
  ok = ox_check(ok, isequal(s, 1), 'oxbox status 1');
  ok = ox_check_close(ok, g, [0; -0.5], tol, 'oxbox grad');
  ok = ox_check_close(ok, H, diag([8, 1.25]), tol, 'oxbox hess');
  ok = ox_check_close(ok, slack, [0.5; 0.5; 1; 2], tol, 'oxbox slack');
  ok = ox_check_close(ok, r, [2; 2; 1; 0.5], tol, 'oxbox recip');

  % oxsdp: min t subject to t I - M >= 0 is the largest eigenvalue of M.
  M = [2 1 0; 1 3 1; 0 1 4];
  [t, info] = oxsdp(ox_sdpa(1, {sparse(M), speye(3)}, 3), struct('verbose', false));
  ok = ox_check(ok, strcmp(info.status, 'solved'), 'oxsdp status %s', info.status);
  ok = ox_check_close(ok, t, max(eig(M)), 1e-7, 'oxsdp: the largest eigenvalue');
catch err
  ok = ox_check(ok, false, 'build and call without an error (%s: %s)', err.identifier, err.message);
end
clear oxcore oxfloor oxceil oxbox oxsdp
if exist(out, 'dir')
  rmpath(out);
  rmdir(out, 's');
end
ox_finish(ok);
