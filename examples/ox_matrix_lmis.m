function r = ox_matrix_lmis(verbose)
% OX_MATRIX_LMIS  Several LMIs over matrix variables, a bound and an equality.
%
%   r = ox_matrix_lmis()
%   r = ox_matrix_lmis(verbose)
%
%   With a symmetric 4 x 4 variable X, a 3 x 2 variable R and a scalar t,
%   through the LMI builder and ox_sdp:
%     minimise  <C, X> - <M, R> + t
%     subject to  X >= 0,  X <= I (a bound),  trace(X) = 2,
%                 [I R; R' I] >= 0          (the spectral norm of R at most 1),
%                 t I - B >= 0,  t > t0     (a scalar bound, oxbox).
%   The parts are independent, each with a closed form: the least <C, X> is
%   the sum of the 2 smallest eigenvalues of C (Ky Fan), the largest
%   <M, R> is the sum of the singular values of M, and t = max(lambda_max(B),
%   t0) = t0 here, the bound being active. Prints the value beside the exact
%   one; r holds value, exact, relErr, X, R, t, info. Ends in the error
%   ox_matrix_lmis:accuracy when the value is off by more than 1e-6
%   relative.
%
%   See also OX_PROBLEM, OX_LYAPUNOV, OX_SDP.
  if nargin < 1, verbose = false; end
  C = [4 1 0 -1; 1 3 2 0; 0 2 -1 1; -1 0 1 2];
  M = [1 -2; 0.5 3; 2 1];
  B = [2 1 0; 1 -1 1; 0 1 1];
  t0 = max(eig(B)) + 0.5;

  P = ox_problem();
  P = ox_var(P, 'X', 'symmetric', 4);
  P = ox_var(P, 'R', 'rect', [3 2]);
  P = ox_var(P, 't', 'scalar');
  P = ox_lmi(P, 'X >= 0', zeros(4));
  P = ox_term(P, 'X >= 0', 'X', eye(4));
  P = ox_bound(P, 'X', '<=', eye(4));
  P = ox_equal(P, 'X', eye(4), 2);
  P = ox_lmi(P, 'norm', eye(5));                        % [I R; R' I] >= 0
  P = ox_term(P, 'norm', 'R', [eye(3), zeros(3, 2)], [zeros(2, 3), eye(2)]);
  P = ox_lmi(P, 'spectral', -B);                        % t I - B >= 0
  P = ox_term(P, 'spectral', 't', eye(3));
  P = ox_bound(P, 't', t0, Inf);
  P = ox_cost(P, 'X', C);
  P = ox_cost(P, 'R', -M);
  P = ox_cost(P, 't', 1);
  [x, info] = ox_sdp(ox_compile(P), struct('verbose', verbose));
  S = ox_value(P, x);

  lam = sort(eig(C));
  r.exact = sum(lam(1:2)) - sum(svd(M)) + t0;
  r.value = sum(sum(C .* S.X)) - sum(sum(M .* S.R)) + S.t;
  r.relErr = abs(r.value - r.exact) / abs(r.exact);
  r.X = S.X;
  r.R = S.R;
  r.t = S.t;
  r.info = info;
  fprintf('matrix LMIs: value %.10f, exact %.10f, rel.err %.1e; ||R|| %.8f, t - t0 %.1e (%s, %d iterations)\n', ...
          r.value, r.exact, r.relErr, norm(S.R), S.t - t0, info.status, info.iterations);
  if ~strcmp(info.status, 'solved') || ~(r.relErr <= 1e-6)
    error('ox_matrix_lmis:accuracy', 'ox_matrix_lmis: %s, relative error %.2e', info.status, r.relErr);
  end
end
