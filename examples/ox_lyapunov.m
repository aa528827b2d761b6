function r = ox_lyapunov(n, verbose)
% OX_LYAPUNOV  A Lyapunov inequality through the LMI builder and ox_sdp.
%
%   r = ox_lyapunov()
%   r = ox_lyapunov(n, verbose)
%
%   For a stable n x n matrix A (n = 6 by default; eigenvalues in the open
%   left half-plane) and Q = I, solves
%     minimise trace(X)  subject to  A'X + XA + Q <= 0,  X >= 0.
%   For every feasible X, A'X + XA + Q = -S with S >= 0, so X = X0 + the
%   integral of e^(A't) S e^(At) >= X0, X0 the solution of the Lyapunov
%   equation A'X0 + X0 A + Q = 0: the answer is X0, computed here in closed
%   form from vec(A'X + XA) = (kron(I, A') + kron(A', I)) vec(X).
%   Prints the value, the exact value and the errors; r holds them (value,
%   exact, relErr, X, Xexact, matrixErr, info, and the matrix A and the
%   builder problem P, for OX_DUAL). Ends in the error
%   ox_lyapunov:accuracy when the value is off by more than 1e-6 relative.
%
%   See also OX_PROBLEM, OX_SDP.
  if nargin < 1, n = 6; end
  if nargin < 2, verbose = false; end
  A = stable_matrix(n);
  Q = eye(n);

  P = ox_problem();
  P = ox_var(P, 'X', 'symmetric', n);
  P = ox_lmi(P, 'decay', Q, '<=');              % Q + A'X + XA <= 0
  P = ox_term(P, 'decay', 'X', eye(n), A);      % I'XA + A'XI
  P = ox_lmi(P, 'positive', zeros(n));          % X >= 0
  P = ox_term(P, 'positive', 'X', eye(n));
  P = ox_cost(P, 'X', eye(n));                  % trace(X)
  [x, info] = ox_sdp(ox_compile(P), struct('verbose', verbose));
  X = ox_value(P, x, 'X');

  Xexact = reshape(-(kron(eye(n), A') + kron(A', eye(n))) \ Q(:), n, n);
  r.value = trace(X);
  r.exact = trace(Xexact);
  r.relErr = abs(r.value - r.exact) / abs(r.exact);
  r.X = X;
  r.Xexact = Xexact;
  r.matrixErr = norm(X - Xexact) / norm(Xexact);
  r.info = info;
  r.A = A;
  r.P = P;
  fprintf('Lyapunov, n = %d: trace(X) %.10f, exact %.10f, rel.err %.1e, ||X - X0||/||X0|| %.1e (%s, %d iterations)\n', ...
          n, r.value, r.exact, r.relErr, r.matrixErr, info.status, info.iterations);
  if ~strcmp(info.status, 'solved') || ~(r.relErr <= 1e-6)
    error('ox_lyapunov:accuracy', 'ox_lyapunov: %s, relative error %.2e', info.status, r.relErr);
  end
end

function A = stable_matrix(n)
% A fixed non-normal stable matrix: -2 I plus a strictly upper part, and
% -0.5 at (2, 1): block upper triangular with a 2 x 2 block of complex
% eigenvalues, every eigenvalue of real part -2.
  A = -2 * eye(n) + triu(reshape(mod((1:n * n) * 7, 11) / 11, n, n), 1);
  A(1, 2) = A(1, 2) + 0.5;
  A(2, 1) = A(2, 1) - 0.5;
end
