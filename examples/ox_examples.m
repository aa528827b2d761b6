function ex = ox_examples()
% OX_EXAMPLES  Problems with known answers, for ox_sdp and ox_solve.
%   ex = ox_examples() returns a struct array with fields
%     name   short description
%     P      the problem written with the LMI builder (OX_PROBLEM):
%            [x, info] = ox_sdp(ox_compile(ex(k).P)) solves it
%     prob   the same problem packed by hand for the barrier method
%            ox_solve (module inputs, c, x0, bounds)
%     sense  +1 for a minimisation, -1 for a maximisation written as
%            min (-objective): the value of the problem is sense * c'x
%            (sense * info.primal for ox_sdp)
%     exact  the exact value
%   Every problem is built from its data; the exact value is computed
%   independently of the modules (closed form or eigen/singular values).

  ex = [lovasz_c5(), maxcut_c5(), nuclear_norm(), ky_fan(), box_active(), ...
        hermitian_min_eig()];
end

function e = entry(name, P, prob, sense, exact)
  e = struct('name', name, 'P', P, 'prob', prob, 'sense', sense, 'exact', exact);
end

function e = lovasz_c5()
% Lovasz theta of the 5-cycle: theta(G) = min lambda_max(J + sum_ij y_ij
% (e_i e_j' + e_j e_i')) over the edges ij, i.e. min t subject to
% t I - J - sum y_ij (e_i e_j' + e_j e_i') >= 0, with
% e_i e_j' + e_j e_i' = 1/2 (e_i+e_j)(e_i+e_j)' - 1/2 (e_i-e_j)(e_i-e_j)'.
% Scalar variables t, y_12, y_23, y_34, y_45, y_51. theta(C5) = sqrt(5).
% (The 5-cycle is self-complementary, so putting y on the non-edges instead
% gives the same value.)
  n = 5;
  I = eye(n);
  edges = [1 2; 2 3; 3 4; 4 5; 5 1];
  m = size(edges, 1);
  plus = I;                                   % t * sum_k e_k e_k'
  minus = zeros(n, 0);
  for k = 1:m
    a = I(:, edges(k, 1)); b = I(:, edges(k, 2));
    plus(:, end + 1) = (a - b) / sqrt(2);     % -y (e_i e_j' + e_j e_i')
    minus(:, end + 1) = (a + b) / sqrt(2);
  end
  p.layout = [0 0 0 1 + m];
  p.scalarCounts = [n, 0; ones(m, 2)];
  p.scalarPlusColumns = plus;
  p.scalarMinusColumns = minus;
  p.constTerm = -ones(n);
  p.c = [1; zeros(m, 1)];
  p.x0 = [n + 1; zeros(m, 1)];                % 6 I - J > 0

  P = ox_problem();
  P = ox_var(P, 't', 'scalar');
  P = ox_var(P, 'y', 'scalar', m);
  P = ox_lmi(P, 'theta', -ones(n));          % t I - J - sum y_ij (e_i e_j' + e_j e_i') >= 0
  P = ox_term(P, 'theta', 't', I);
  for k = 1:m
    a = I(:, edges(k, 1)); b = I(:, edges(k, 2));
    P = ox_term(P, 'theta', {'y', k}, (a - b) / sqrt(2), (a + b) / sqrt(2));
  end
  P = ox_cost(P, 't', 1);
  e = entry('Lovasz theta of C5', P, p, 1, sqrt(5));
end

function e = maxcut_c5()
% Max-cut relaxation of the 5-cycle: max 1/4 <Lap, X> subject to
% diag(X) = 1, X >= 0, one symmetric block entering as I'XI.
% Value n/2 (1 + cos(pi/n)) for odd cycles, (25 + 5 sqrt(5))/8 for n = 5.
  n = 5;
  Adj = circshift(eye(n), 1) + circshift(eye(n), -1);
  Lap = diag(sum(Adj, 2)) - Adj;
  p.layout = [1 0 0 0 n];
  p.symCounts = [1 0 0];
  p.symPlusFactors = eye(n);
  p.constTerm = zeros(n);
  p.c = -sym_cost(Lap / 4);
  diagPos = find(sym_pack(eye(n)));          % rows of E pick diag(X)
  p.E = full(sparse(1:n, diagPos, 1, n, numel(p.c)));
  p.f = ones(n, 1);
  p.x0 = sym_pack(eye(n));

  P = ox_problem();
  P = ox_var(P, 'X', 'symmetric', n);
  P = ox_lmi(P, 'X >= 0', zeros(n));
  P = ox_term(P, 'X >= 0', 'X', eye(n));
  P = ox_cost(P, 'X', -Lap / 4);
  for i = 1:n
    P = ox_equal(P, 'X', full(sparse(i, i, 1, n, n)), 1);   % X(i,i) = 1
  end
  e = entry('max-cut relaxation of C5', P, p, -1, (25 + 5 * sqrt(5)) / 8);
end

function e = nuclear_norm()
% max <M, R> subject to [[I, R], [R', I]] >= 0 (spectral norm of R at most
% 1) over one rectangular block: the sum of the singular values of M.
% R enters as F'RG + G'R'F with F = [I 0], G = [0 I].
  m = 4; n = 3;
  M = lcg_randn(11, m, n);
  p.layout = [0 0 1 0 m n];
  p.rectCounts = 1;
  p.rectPairLeft = [eye(m), zeros(m, n)];
  p.rectPairRight = [zeros(n, m), eye(n)];
  p.constTerm = eye(m + n);
  p.c = -M(:);
  p.x0 = zeros(m * n, 1);

  P = ox_problem();
  P = ox_var(P, 'R', 'rect', [m n]);
  P = ox_lmi(P, 'norm', eye(m + n));         % [I R; R' I] >= 0
  P = ox_term(P, 'norm', 'R', [eye(m), zeros(m, n)], [zeros(n, m), eye(n)]);
  P = ox_cost(P, 'R', -M);
  e = entry('nuclear norm of a 4x3 M', P, p, -1, sum(svd(M)));
end

function e = ky_fan()
% min real trace(C H) over Hermitian H = X + iY with 0 <= H <= I and
% trace(H) = k (oxfloor and oxceil on a symmetric and a skew block of order
% n): the sum of the k smallest eigenvalues of C (Ky Fan). No constraint
% goes through oxcore here (A is 0 x 0).
  n = 4; k = 2;
  C = lcg_hermitian(23, n);
  p.layout = [1 1 0 0 n n];
  p.constTerm = zeros(0);
  p.floor = struct('symIndex', 1, 'skewIndex', 1, 'Lsym', zeros(n), 'Lskew', zeros(n));
  p.ceil = struct('symIndex', 1, 'skewIndex', 1, 'Usym', eye(n), 'Uskew', zeros(n));
  p.c = herm_cost(C);
  p.E = [sym_pack(eye(n))', zeros(1, n * (n - 1) / 2)];
  p.f = k;
  p.x0 = [sym_pack(k / n * eye(n)); zeros(n * (n - 1) / 2, 1)];
  lam = sort(eig(C));

  P = ox_problem();
  P = ox_var(P, 'X', 'symmetric', n);
  P = ox_var(P, 'Y', 'skew', n);
  P = ox_bound(P, {'X', 'Y'}, '>=', zeros(n));    % oxfloor
  P = ox_bound(P, {'X', 'Y'}, '<=', eye(n));      % oxceil
  P = ox_equal(P, 'X', eye(n), k);
  P = ox_cost(P, 'X', real(C));                   % real trace(C H) = <real C, X> + <imag C, Y>
  P = ox_cost(P, 'Y', imag(C));
  e = entry('Ky Fan: k=2 smallest of Hermitian C', P, p, 1, sum(lam(1:k)));
end

function e = box_active()
% max x1 + x2 + x3 subject to x1^2 + x2^2 <= 1, written as
%   [[1, x1, x2], [x1, 1, 0], [x2, 0, 1]] >= 0,
% and the scalar bounds 0 < x1 < 1/2, -1 < x2 < 1, -2 < x3 < 3 (x3 is
% bounded by oxbox alone). Exact answer: x3 = 3 at its upper bound. For
% fixed x1 the best x2 is sqrt(1 - x1^2), and x1 + sqrt(1 - x1^2) grows
% while x1 < 1/sqrt(2); the bound x1 <= 1/2 cuts this off, so x1 = 1/2,
% x2 = sqrt(3)/2 and the value is 1/2 + sqrt(3)/2 + 3.
% x_v (e_1 e_j' + e_j e_1') = x_v (1/2 (e_1+e_j)(e_1+e_j)' - 1/2 (e_1-e_j)(e_1-e_j)').
  I = eye(3);
  p.layout = [0 0 0 3];
  p.scalarCounts = [1 1; 1 1; 0 0];
  p.scalarPlusColumns = [I(:, 1) + I(:, 2), I(:, 1) + I(:, 3)] / sqrt(2);
  p.scalarMinusColumns = [I(:, 1) - I(:, 2), I(:, 1) - I(:, 3)] / sqrt(2);
  p.constTerm = I;
  p.lo = [0; -1; -2];
  p.up = [0.5; 1; 3];
  p.c = -[1; 1; 1];
  p.x0 = [0.25; 0; 0];

  P = ox_problem();
  P = ox_var(P, 'x', 'scalar', 3);
  P = ox_lmi(P, 'disc', I);                  % [1 x1 x2; x1 1 0; x2 0 1] >= 0
  P = ox_term(P, 'disc', {'x', 1}, (I(:, 1) + I(:, 2)) / sqrt(2), (I(:, 1) - I(:, 2)) / sqrt(2));
  P = ox_term(P, 'disc', {'x', 2}, (I(:, 1) + I(:, 3)) / sqrt(2), (I(:, 1) - I(:, 3)) / sqrt(2));
  P = ox_bound(P, 'x', [0; -1; -2], [0.5; 1; 3]);
  P = ox_cost(P, 'x', -[1; 1; 1]);
  e = entry('scalar bounds active (oxbox)', P, p, -1, 0.5 + sqrt(3) / 2 + 3);
end

function e = hermitian_min_eig()
% min real trace(C H) over Hermitian H = X + iY >= 0 with trace(H) = 1:
% the smallest eigenvalue of C. H >= 0 goes through oxcore as its real
% form A = [[X, -Y], [Y, X]] (2n x 2n): X enters as L1'XL1 + L2'XL2 with
% L1 = [I 0], L2 = [0 I]; the skew block Y as F'YG + G'Y'F with
% F = [0 I], G = [I 0].
  n = 3;
  C = lcg_hermitian(5, n);
  I = eye(n); O = zeros(n);
  p.layout = [1 1 0 0 n n];
  p.symCounts = [2 0 0];
  p.symPlusFactors = [I, O; O, I];
  p.skewCounts = 1;
  p.skewPairLeft = [O, I];
  p.skewPairRight = [I, O];
  p.constTerm = zeros(2 * n);
  p.c = herm_cost(C);
  p.E = [sym_pack(I)', zeros(1, n * (n - 1) / 2)];
  p.f = 1;
  p.x0 = [sym_pack(I / n); zeros(n * (n - 1) / 2, 1)];

  P = ox_problem();
  P = ox_var(P, 'X', 'symmetric', n);
  P = ox_var(P, 'Y', 'skew', n);
  P = ox_lmi(P, 'H >= 0', zeros(2 * n));     % [X -Y; Y X] >= 0
  P = ox_term(P, 'H >= 0', 'X', [I, O]);
  P = ox_term(P, 'H >= 0', 'X', [O, I]);
  P = ox_term(P, 'H >= 0', 'Y', [O, I], [I, O]);
  P = ox_equal(P, 'X', I, 1);
  P = ox_cost(P, 'X', real(C));
  P = ox_cost(P, 'Y', imag(C));
  e = entry('min eigenvalue, Hermitian in oxcore', P, p, 1, min(eig(C)));
end

% ---- packing and data helpers ----

function v = sym_pack(X)
% Lower triangle with the diagonal, column by column (packed symmetric order).
  v = X(tril(true(size(X, 1))));
end

function v = skew_pack(Z)
% Strictly lower triangle, column by column (packed skew order).
  v = Z(tril(true(size(Z, 1)), -1));
end

function c = sym_cost(C)
% <C, X> = c' * sym_pack(X): off-diagonal entries appear twice.
  c = sym_pack(C .* (2 - eye(size(C, 1))));
end

function c = herm_cost(C)
% real trace(C (X + iY)) = <real C, X> - trace(imag C * Y)
%                        = <real C, X> + 2 sum_{r>c} imag C(r,c) Y(r,c).
  c = [sym_cost(real(C)); 2 * skew_pack(imag(C))];
end

function C = lcg_hermitian(seed, n)
  G = lcg_randn(seed, n, 2 * n);
  C = complex(G(:, 1:n), G(:, n + 1:end));
  C = (C + C') / 2;
end

function r = lcg_randn(seed, m, n)
% Deterministic normal samples (Park-Miller generator, Box-Muller), the
% same in MATLAB and Octave.
  s = seed;
  u = zeros(2 * ceil(m * n / 2), 1);
  for k = 1:numel(u)
    s = mod(16807 * s, 2147483647);
    u(k) = s / 2147483647;
  end
  a = sqrt(-2 * log(u(1:2:end)));
  r = [a .* cos(2 * pi * u(2:2:end)); a .* sin(2 * pi * u(2:2:end))];
  r = reshape(r(1:m * n), m, n);
end
