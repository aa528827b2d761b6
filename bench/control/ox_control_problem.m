function [P, info] = ox_control_problem(family, n, seed)
% OX_CONTROL_PROBLEM  A control LMI of n states written with the builder.
%
%   [P, info] = ox_control_problem(family, n)
%   [P, info] = ox_control_problem(family, n, seed)
%
%   family, with data drawn from randn after randn('state', seed + n)
%   (seed 0 by default):
%     'lyapunov'   minimise trace(X) subject to A'X + XA + I <= 0, X >= 0,
%                  A stable (randn(n)/sqrt(n) shifted left of its spectral
%                  abscissa by 1/2)
%     'hinf'       the bounded-real lemma: minimise g subject to X >= 0 and
%                  [A'X + XA, XB, C'; B'X, -g I, D'; C, D, -g I] <= 0 for a
%                  stable A (as above), B n x 2, C 2 x n, D = 0: g is the
%                  H-infinity norm of (A, B, C, D)
%     'feedback'   state feedback: minimise trace(X) + t subject to X >= 0,
%                  AX + XA' + BY + Y'B' + I <= 0 and [t I, Y; Y', t I] >= 0
%                  (the spectral norm of Y at most t), A unstable
%                  (randn(n)/sqrt(n) shifted to a spectral abscissa of 0.2),
%                  B n x 2, Y 2 x n; K = Y / X stabilises A + BK
%     'polytope'   quadratic stability of the polytope of A_1..A_4:
%                  minimise trace(X) subject to A_i'X + XA_i + I <= 0
%                  (i = 1..4) and X >= 0, A_i = A_0 + 0.3 D_i with
%                  A_0 = randn(n)/sqrt(n) - 3 I and D_i = randn(n)/sqrt(n)
%   info holds the data (A, B, C; As for the polytope) and the family.
%
%   Example:
%     P = ox_control_problem('hinf', 10);
%     [x, r] = ox_sdp(ox_compile(P));     % r.primal: the H-infinity norm
%
%   See also OX_PROBLEM, OX_WRITE_SDPA.
  if nargin < 3
    seed = 0;
  end
  randn('state', seed + n);
  I = eye(n);
  info.family = family;
  P = ox_problem();
  P = ox_var(P, 'X', 'symmetric', n);
  switch family
    case 'lyapunov'
      A = stable(n);
      P = ox_lmi(P, 'decay', I, '<=');
      P = ox_term(P, 'decay', 'X', I, A);          % I + A'X + XA <= 0
      P = ox_lmi(P, 'positive', zeros(n));
      P = ox_term(P, 'positive', 'X', I);
      P = ox_cost(P, 'X', I);
      info.A = A;
    case 'hinf'
      A = stable(n);
      B = randn(n, 2);
      C = randn(2, n);
      D = zeros(2);
      d = n + 4;
      K = [zeros(n), zeros(n, 2), C'; zeros(2, n), zeros(2), D'; C, D, zeros(2)];
      P = ox_var(P, 'g', 'scalar');
      P = ox_lmi(P, 'brl', K, '<=');
      P = ox_term(P, 'brl', 'X', [I, zeros(n, 4)], [A, B, zeros(n, 2)]);
      P = ox_term(P, 'brl', '-g', [zeros(n, 4); eye(4)]);
      P = ox_lmi(P, 'positive', zeros(n));
      P = ox_term(P, 'positive', 'X', I);
      P = ox_cost(P, 'g', 1);
      info.A = A; info.B = B; info.C = C;
      info.order = d;
    case 'feedback'
      A = randn(n) / sqrt(n);
      A = A - (max(real(eig(A))) - 0.2) * I;
      B = randn(n, 2);
      P = ox_var(P, 'Y', 'rect', [2 n]);
      P = ox_var(P, 't', 'scalar');
      P = ox_lmi(P, 'closed loop', I, '<=');
      P = ox_term(P, 'closed loop', 'X', A', I);   % I + AX + XA'
      P = ox_term(P, 'closed loop', 'Y', B', I);   % + BY + Y'B'
      P = ox_lmi(P, 'positive', zeros(n));
      P = ox_term(P, 'positive', 'X', I);
      P = ox_lmi(P, 'norm', zeros(n + 2));         % [t I, Y; Y', t I] >= 0
      P = ox_term(P, 'norm', 'Y', [eye(2), zeros(2, n)], [zeros(n, 2), I]);
      P = ox_term(P, 'norm', 't', eye(n + 2));
      P = ox_cost(P, 'X', I);
      P = ox_cost(P, 't', 1);
      info.A = A; info.B = B;
    case 'polytope'
      A0 = randn(n) / sqrt(n) - 3 * I;
      info.As = cell(1, 4);
      for i = 1:4
        Ai = A0 + 0.3 * randn(n) / sqrt(n);
        name = sprintf('vertex %d', i);
        P = ox_lmi(P, name, I, '<=');
        P = ox_term(P, name, 'X', I, Ai);
        info.As{i} = Ai;
      end
      P = ox_lmi(P, 'positive', zeros(n));
      P = ox_term(P, 'positive', 'X', I);
      P = ox_cost(P, 'X', I);
    otherwise
      error('ox_control_problem:badFamily', ...
            'ox_control_problem: family "%s" is none of lyapunov, hinf, feedback, polytope.', family);
  end
end

function A = stable(n)
% randn(n)/sqrt(n) moved left until its spectral abscissa is -1/2.
  A = randn(n) / sqrt(n);
  A = A - (max(real(eig(A))) + 0.5) * eye(n);
end
