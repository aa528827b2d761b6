function ok = ox_selftest(verbose)
% OX_SELFTEST  Checks that the compiled ox modules and the solver work here.
%   ox_selftest() calls each of the four modules on a small input whose
%   answer is known in closed form, solves a small semidefinite program
%   with ox_sdp, and prints one line per check. It ends in the error
%   ox_selftest:failed, naming the checks that failed, when one does: a
%   module that is missing, does not load or returns wrong numbers shows up
%   here.
%   ok = ox_selftest(verbose) prints the lines only when verbose is true
%   and returns true when every check passed (it still raises the error
%   when one did not).
%
%   Example:
%     pkg load ox
%     ox_selftest
%
%   See also OX_VERSION, OXCORE, OX_SDP.

  if nargin < 1
    verbose = true;
  end
  checks = {@check_oxcore, @check_oxbox, @check_oxfloor, @check_oxceil, @check_sdp};
  failed = {};
  for k = 1:numel(checks)
    [pass, what] = run_check(checks{k});
    if verbose
      if pass
        fprintf('ox_selftest: ok      %s\n', what);
      else
        fprintf('ox_selftest: FAILED  %s\n', what);
      end
    end
    if ~pass
      failed{end + 1} = what; %#ok<AGROW>
    end
  end
  if ~isempty(failed)
    error('ox_selftest:failed', 'ox_selftest: %d of %d checks failed: %s', numel(failed), ...
          numel(checks), strjoin(failed, '; '));
  end
  if verbose
    fprintf('ox_selftest: ox %s, all %d checks passed\n', ox_version(), numel(checks));
  end
  ok = true;
end

function [pass, what] = run_check(check)
% A check that raises an error fails with the error's message.
  try
    [pass, what] = check();
  catch err
    pass = false;
    what = sprintf('%s raised %s: %s', func2str(check), err.identifier, err.message);
  end
end

function [pass, what] = check_oxcore()
% One symmetric 2 x 2 block with one added term L'XL, d = 3, A0 = 4 I:
% A = 4 I + L' X L, g_i = -<inv(A), A_i>, H_ij = <inv(A) A_i inv(A), A_j>
% with A_i the derivative of A along the packed entry i of X (X11, X21, X22).
% A positive definite A is factorised by Cholesky; the second X makes A
% indefinite, which takes the LU path (dgetrf, dgetrs).
  L = [1 0 1; 0 1 1];
  E = {[1 0; 0 0], [0 1; 1 0], [0 0; 0 1]};
  Ai = cell(1, 3);
  for i = 1:3
    Ai{i} = L' * E{i} * L;
  end
  e = [];
  err = 0;
  pass = true;
  for x = [[1; 0.5; 2], [-9; 0.5; 2]]
    [A, status, g, H] = oxcore([1 0 0 0 2], [1 0 0], L, e, e, e, x, e, e, e, e, ...
                               e, e, e, e, e, e, e, e, e, e, 4 * eye(3), [0 1]);
    Aw = 4 * eye(3) + L' * [x(1) x(2); x(2) x(3)] * L;
    gw = zeros(3, 1);
    Hw = zeros(3);
    for i = 1:3
      gw(i) = -trace(Aw \ Ai{i});
      for j = 1:3
        Hw(i, j) = trace((Aw \ Ai{i}) * (Aw \ Ai{j}));
      end
    end
    err = max([err, norm(A - Aw, 'fro') / norm(Aw, 'fro'), norm(g - gw) / norm(gw), ...
               norm(H - Hw, 'fro') / norm(Hw, 'fro')]);
    pass = pass && status == 1;
  end
  pass = pass && err < 1e-12;
  what = sprintf(['oxcore: A, gradient and Hessian of a 3 x 3 LMI, definite and indefinite ', ...
                  '(rel. error %.1e)'], err);
end

function [pass, what] = check_oxbox()
% Two scalar variables in (0, 1) and (-1, 2): g = -1/(x - lo) + 1/(up - x),
% H = diag(1/(x - lo)^2 + 1/(up - x)^2).
  x = [0.5; 0];
  lo = [0; -1];
  up = [1; 2];
  [status, g, H] = oxbox([0 0 0 2], x, lo, up, zeros(2, 1), zeros(2));
  gw = -1 ./ (x - lo) + 1 ./ (up - x);
  Hw = diag(1 ./ (x - lo) .^ 2 + 1 ./ (up - x) .^ 2);
  err = max(abs([g - gw; H(:) - Hw(:)]));
  pass = status == 1 && err < 1e-13;
  what = sprintf('oxbox: gradient and Hessian of two scalar bounds (status %g, error %.1e)', ...
                 status, err);
end

function [pass, what] = check_oxfloor()
% H = X + iY with X = [2 0.1; 0.1 3], Y = [0 -0.5; 0.5 0] above the bound 0:
% Q = [X -Y; Y X], and g, H are the derivatives of -log det Q.
  [pass, what] = check_bound(@oxfloor, zeros(2), 1, 'oxfloor', '[X -Y; Y X]');
end

function [pass, what] = check_oxceil()
% The same block under the bound U = 5 I: Q = 5 I - [X -Y; Y X].
  [pass, what] = check_bound(@oxceil, 5 * eye(2), -1, 'oxceil', '5 I - [X -Y; Y X]');
end

function [pass, what] = check_bound(module, bound, sense, name, form)
% x = [X11 X21 X22 Y21] of one Hermitian 2 x 2 block; Q = sense * ([X -Y;
% Y X] - [bound 0; 0 bound]), g_i = -<inv(Q), Q_i>, H_ij = <inv(Q) Q_i
% inv(Q), Q_j> with Q_i the derivative of Q along x_i.
  x = [2; 0.1; 3; 0.5];
  [g, H, Q] = module([1 1 0 0 2 2], x, 1, 1, bound, zeros(2), zeros(4, 1), zeros(4));
  real_form = @(X, Y) [X, -Y; Y, X];
  Qw = sense * (real_form([x(1) x(2); x(2) x(3)], [0 -x(4); x(4) 0]) - blkdiag(bound, bound));
  Qi = {real_form([1 0; 0 0], zeros(2)), real_form([0 1; 1 0], zeros(2)), ...
        real_form([0 0; 0 1], zeros(2)), real_form(zeros(2), [0 -1; 1 0])};
  gw = zeros(4, 1);
  Hw = zeros(4);
  for i = 1:4
    gw(i) = -trace(Qw \ (sense * Qi{i}));
    for j = 1:4
      Hw(i, j) = trace((Qw \ Qi{i}) * (Qw \ Qi{j}));
    end
  end
  err = max([norm(Q - Qw, 'fro') / norm(Qw, 'fro'), norm(g - gw) / norm(gw), ...
             norm(H - Hw, 'fro') / norm(Hw, 'fro')]);
  pass = err < 1e-12;
  what = sprintf('%s: Q = %s, gradient and Hessian of a Hermitian 2 x 2 bound (rel. error %.1e)', ...
                 name, form, err);
end

function [pass, what] = check_sdp()
% The largest eigenvalue of M as a semidefinite program:
% minimise t subject to t I - M >= 0.
  M = [2 1 0; 1 3 1; 0 1 4];
  prob = ox_sdpa(1, {sparse(M), speye(3)}, 3);
  [t, info] = ox_sdp(prob, struct('verbose', false));
  want = max(eig(M));
  err = abs(t - want) / want;
  pass = strcmp(info.status, 'solved') && err < 1e-7;
  what = sprintf('ox_sdp: largest eigenvalue of a 3 x 3 matrix (%s, rel. error %.1e)', ...
                 info.status, err);
end

%!test
%! assert (ox_selftest (false));

%!test
%! ## The largest eigenvalue of a random symmetric matrix, through the SDPA
%! ## form and the solver, against eig.
%! state = rand ("state");
%! rand ("state", 7);
%! B = rand (6);
%! rand ("state", state);
%! M = B + B';
%! [t, info] = ox_sdp (ox_sdpa (1, {sparse(M), speye(6)}, 6), struct ("verbose", false));
%! assert (info.status, "solved");
%! assert (t, max (eig (M)), 1e-7 * max (abs (eig (M))));

%!error <Invalid call|called with too many inputs> ox_selftest (true, 2)

%!demo
%! ## Check this installation, then solve a small semidefinite program:
%! ## the largest eigenvalue of M, minimise t subject to t I - M >= 0.
%! ox_selftest ();
%! M = [2 1 0; 1 3 1; 0 1 4];
%! [t, info] = ox_sdp (ox_sdpa (1, {sparse(M), speye(3)}, 3), struct ("verbose", true));
%! fprintf ("t = %.10f (%s), max(eig(M)) = %.10f\n", t, info.status, max (eig (M)));
