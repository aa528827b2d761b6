% Builds the four modules with build_modules.m into a temporary folder and
% calls each of the fresh builds once with a result known in closed form.
1;  % a script file: the helper below is defined before it is used

function check(what, got, want)
  if ~isequal(size(got), size(want)) || norm(got(:) - want(:)) > 1e-12 * max(1, norm(want(:)))
    error('test_build_modules: %s: got %s, expected %s', what, mat2str(got, 6), mat2str(want, 6));
  end
  fprintf('  %s ok\n', what);
end

out = '';
try
  root = pwd();                       % CTest runs the Octave tests from the repo root
  if ~exist(fullfile(root, 'build_modules.m'), 'file')
    root = fileparts(fileparts(fileparts(mfilename('fullpath'))));
  end
  out = tempname();
  mkdir(out);
  addpath(root);
  build_modules(out);
  addpath(out);                       % ahead of any other build on the path
  for name = {'oxcore', 'oxfloor', 'oxceil', 'oxbox'}
    where = which(name{1});
    if ~strcmp(fileparts(where), out)
      error('test_build_modules: %s resolves to %s, not to the fresh build', name{1}, where);
    end
    if ~exist(fullfile(out, [name{1}, '.m']), 'file')
      error('test_build_modules: help file %s.m not copied', name{1});
    end
  end
  fprintf('built oxcore, oxfloor, oxceil, oxbox and their help files into %s\n', out);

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
  check('oxcore A', A, A0 + L' * X * L);
  check('oxcore status', s, 1);
  check('oxcore grad', g, gx);
  check('oxcore hess', H, Hx);

  % oxfloor / oxceil, order 1: Q = q I (2 x 2), -log det Q = -2 log q.
  [g, H, Q] = oxfloor([1 1 0 0 1 1], 2, 1, 1, 0.5, 0, 0, 0);      % q = 2 - 0.5
  check('oxfloor Q', Q, 1.5 * eye(2));
  check('oxfloor grad', g, -2 / 1.5);
  check('oxfloor hess', H, 2 / 1.5^2);
  [g, H, Q] = oxceil([1 1 0 0 1 1], 2, 1, 1, 3, 0, 0, 0);         % q = 3 - 2
  check('oxceil Q', Q, eye(2));
  check('oxceil grad', g, 2);
  check('oxceil hess', H, 2);

  % oxbox: two scalars in (0, 1) and (-1, 2).
  [s, g, H, slack, r] = oxbox([0 0 0 2], [0.5; 0], [0; -1], [1; 2], zeros(2, 1), zeros(2));
  check('oxbox status', s, 1);
  check('oxbox grad', g, [0; -0.5]);
  check('oxbox hess', H, diag([8, 1.25]));
  check('oxbox slack', slack, [0.5; 0.5; 1; 2]);
  check('oxbox recip', r, [2; 2; 1; 0.5]);

  clear oxcore oxfloor oxceil oxbox
  rmpath(out);
  rmdir(out, 's');
  fprintf('test_build_modules: all checks passed\n');
catch err
  fprintf(2, '%s\n', err.message);
  if exist(out, 'dir'), rmdir(out, 's'); end
  exit(1);
end

