function [x, info] = ox_solve(prob, opts)
% OX_SOLVE  Path-following barrier method on the ox modules.
%   [x, info] = ox_solve(prob) minimises prob.c' * x over the packed
%   variable vector x subject to
%     A(x) > 0                         (oxcore, always)
%     Lsym + i Lskew' < X + iY         (oxfloor, one per entry of prob.floor)
%     X + iY < Usym + i Uskew'         (oxceil,  one per entry of prob.ceil)
%     lo < x_scalar < up               (oxbox,   when prob.lo/prob.up are given)
%     E * x = f                        (when prob.E is given)
%   starting from prob.x0, which must be strictly feasible (E*x0 = f up to
%   rounding, which is projected away first).
%
%   prob holds the inputs of the modules under their names: layout,
%   symCounts, symPlusFactors, symMinusFactors, symPairLeft, symPairRight,
%   skewCounts, skewPairLeft, skewPairRight, rectCounts, rectPairLeft,
%   rectPairRight, scalarCounts, scalarPlusColumns, scalarMinusColumns,
%   scalarColumns, scalarColumnsT, constTerm (missing term inputs are empty;
%   scalarColumns/scalarColumnsT are formed when missing); floor(k) and
%   ceil(k) with fields symIndex, skewIndex, Lsym, Lskew / Usym, Uskew;
%   lo, up (one entry per scalar variable, +-Inf for none); E, f; c; x0.
%
%   opts (all optional): t0 (1), mu (8, growth of t), tol (1e-8, stop when
%   nu/t < tol), newtonTol (1e-5, end a centring when the Newton decrement
%   is below it), maxNewton (60 per centring), verbose (true), and handles
%   oxcore, oxfloor, oxceil, oxbox to call instead of the modules.
%
%   info: t, nu, outer, newton (total steps), objective, history (one row
%   per outer iteration: iteration, t, objective, Newton steps, decrement).

  if nargin < 2, opts = struct(); end
  opts = defaults(opts, struct('t0', 1, 'mu', 8, 'tol', 1e-8, 'newtonTol', 1e-5, 'maxNewton', 60, ...
                               'verbose', true, 'oxcore', @oxcore, 'oxfloor', @oxfloor, ...
                               'oxceil', @oxceil, 'oxbox', @oxbox));
  prob = complete(prob);
  N = numel(prob.c);
  nu = size(prob.constTerm, 1) + sum(isfinite([prob.lo(:); prob.up(:)]));
  bounded = [[prob.floor.symIndex], [prob.ceil.symIndex]];
  nu = nu + 2 * sum(prob.layout(4 + bounded));   % Q is the 2n x 2n real form

  % Equalities: the KKT system [H, E'; E, 0] [dx; w] = [-r; 0] is solved
  % by the null-space method, dx = Z dz with Z an orthonormal basis of
  % null(E) and (Z'HZ) dz = -Z'r. Every step then keeps E x = f to rounding.
  x = prob.x0(:);
  Z = eye(N);
  if ~isempty(prob.E)
    Z = null(prob.E);
    x = x + pinv(prob.E) * (prob.f - prob.E * x);  % remove rounding in E x0 = f
  end
  [ok, phi, g, H] = barrier(prob, x, opts);
  if ~ok
    error('ox_solve:infeasible', 'ox_solve: x0 is not strictly feasible.');
  end
  t = opts.t0;
  info.history = zeros(0, 5);
  info.newton = 0;
  if opts.verbose
    fprintf('  %4s  %10s  %18s  %6s  %10s\n', 'iter', 't', 'objective', 'newton', 'decrement');
  end
  for outer = 1:200
    % Centring: Newton on t*c'x + barrier over E x = f until the Newton
    % decrement is small.
    steps = 0;
    lastLambda = Inf;
    while steps < opts.maxNewton
      r = t * prob.c + g;
      dx = Z * spd_solve(Z' * H * Z, -(Z' * r));
      lambda = sqrt(max(-r' * dx, 0));
      % Done when the decrement is small, or when it is already below 1e-3
      % and stops falling: the floor set by rounding in the derivatives
      % late in the path (it then changes the objective by ~lambda/t only).
      if lambda < opts.newtonTol || (lambda < 1e-3 && lambda > lastLambda / 2)
        break;
      end
      lastLambda = lambda;
      % Backtracking: every slack strictly positive, and, outside the
      % region of quadratic convergence (lambda < 1/4, where the full step
      % is safe), sufficient decrease of t*c'x + barrier.
      alpha = 1;
      while true
        [ok, phin, gn, Hn] = barrier(prob, x + alpha * dx, opts);
        if ok && (lambda < 0.25 || ...
                  t * prob.c' * alpha * dx + phin - phi <= -0.25 * alpha * lambda^2)
          break;
        end
        alpha = alpha / 2;
        if alpha < 1e-12
          error('ox_solve:lineSearch', 'ox_solve: no acceptable step.');
        end
      end
      x = x + alpha * dx;
      phi = phin;
      g = gn;
      H = Hn;
      steps = steps + 1;
    end
    info.newton = info.newton + steps;
    obj = prob.c' * x;
    info.history(end + 1, :) = [outer, t, obj, steps, lambda];
    if opts.verbose
      fprintf('  %4d  %10.3e  %18.10f  %6d  %10.3e\n', outer, t, obj, steps, lambda);
    end
    if nu / t < opts.tol, break; end
    t = opts.mu * t;
  end
  info.t = t;
  info.nu = nu;
  info.outer = outer;
  info.objective = prob.c' * x;
end

function [ok, phi, g, H] = barrier(prob, x, opts)
% Value, gradient and Hessian of the barrier at x, the derivatives chained
% through the modules: oxcore first, then each bound module extends what
% the previous one returned. ok is false when some slack is not strictly
% positive (phi, g, H are then meaningless).
  lay = prob.layout;
  nSym = lay(1); nSkew = lay(2); nRect = lay(3); nScalar = lay(4);
  ord = lay(5:end);
  NS = sum(ord(1:nSym) .* (ord(1:nSym) + 1) / 2);
  NK = sum(ord(nSym + (1:nSkew)) .* (ord(nSym + (1:nSkew)) - 1) / 2);
  NR = sum(ord(nSym + nSkew + (1:nRect)) .* ord(nSym + nSkew + nRect + (1:nRect)));
  seg = @(a, n) x(a + (1:n));
  [A, ~, g, H] = opts.oxcore(lay, prob.symCounts, prob.symPlusFactors, ...
      prob.symMinusFactors, prob.symPairLeft, prob.symPairRight, seg(0, NS), ...
      prob.skewCounts, prob.skewPairLeft, prob.skewPairRight, seg(NS, NK), ...
      prob.rectCounts, prob.rectPairLeft, prob.rectPairRight, seg(NS + NK, NR), ...
      prob.scalarCounts, prob.scalarPlusColumns, prob.scalarMinusColumns, ...
      seg(NS + NK + NR, nScalar), prob.scalarColumns, prob.scalarColumnsT, ...
      prob.constTerm, [0 1]);
  [ok, phi] = neglogdet(A);
  for b = prob.floor(:)'
    [g, H, Q] = opts.oxfloor(lay, x, b.symIndex, b.skewIndex, b.Lsym, b.Lskew, g, H);
    [okQ, phiQ] = neglogdet(Q);
    ok = ok && okQ;
    phi = phi + phiQ;
  end
  for b = prob.ceil(:)'
    [g, H, Q] = opts.oxceil(lay, x, b.symIndex, b.skewIndex, b.Usym, b.Uskew, g, H);
    [okQ, phiQ] = neglogdet(Q);
    ok = ok && okQ;
    phi = phi + phiQ;
  end
  if ~isempty(prob.lo)
    [~, g, H, slack] = opts.oxbox(lay, x, prob.lo, prob.up, g, H);
    ok = ok && all(slack > 0);
    phi = phi - sum(log(slack(isfinite(slack))));   % infinite bounds add nothing
  end
end

function [ok, phi] = neglogdet(M)
% -log det M by Cholesky; ok is false when M is not positive definite.
  phi = 0;
  ok = true;
  if isempty(M), return; end
  [R, fail] = chol(M);
  ok = fail == 0;
  if ok, phi = -2 * sum(log(diag(R))); end
end

function y = spd_solve(H, r)
% Solves H y = r for the symmetric positive definite H by Cholesky of the
% diagonally scaled H. Late in the path the barrier curvature spans many
% orders of magnitude: the scaling keeps the factorisation accurate, and
% when rounding still makes the scaled H fail to factor, a tiny ridge is
% added to its unit diagonal.
  D = 1 ./ sqrt(abs(diag(H)));
  D(~isfinite(D)) = 1;
  Hs = D .* H .* D';
  for ridge = [0, 10 .^ (-14:2:-6)]
    [R, fail] = chol(Hs + ridge * eye(size(Hs)));
    if ~fail, break; end
  end
  if fail
    error('ox_solve:hessian', 'ox_solve: the barrier Hessian is not positive definite.');
  end
  y = D .* (R \ (R' \ (D .* r)));
end

function prob = complete(prob)
% Fills the inputs a problem may leave out with empties of the right shape.
  lay = prob.layout(:)';
  d = size(prob.constTerm, 1);
  nSym = lay(1); nSkew = lay(2); nRect = lay(3); nScalar = lay(4);
  empty = struct('symCounts', zeros(nSym, 3), 'skewCounts', zeros(nSkew, 1), ...
      'rectCounts', zeros(nRect, 1), 'scalarCounts', zeros(nScalar, 2), ...
      'symPlusFactors', zeros(0, d), 'symMinusFactors', zeros(0, d), ...
      'symPairLeft', zeros(0, d), 'symPairRight', zeros(0, d), ...
      'skewPairLeft', zeros(0, d), 'skewPairRight', zeros(0, d), ...
      'rectPairLeft', zeros(0, d), 'rectPairRight', zeros(0, d), ...
      'scalarPlusColumns', zeros(d, 0), 'scalarMinusColumns', zeros(d, 0), ...
      'floor', struct('symIndex', {}, 'skewIndex', {}, 'Lsym', {}, 'Lskew', {}), ...
      'ceil', struct('symIndex', {}, 'skewIndex', {}, 'Usym', {}, 'Uskew', {}), ...
      'lo', [], 'up', [], 'E', zeros(0, numel(prob.c)), 'f', zeros(0, 1));
  prob = defaults(prob, empty);
  prob.layout = lay;
  if ~isfield(prob, 'scalarColumns')
    prob.scalarColumns = [prob.scalarPlusColumns(1:d, :), prob.scalarMinusColumns(1:d, :)];
  end
  if ~isfield(prob, 'scalarColumnsT')
    prob.scalarColumnsT = prob.scalarColumns';
  end
  prob.c = prob.c(:);
  prob.f = prob.f(:);
end

function s = defaults(s, d)
  for name = fieldnames(d)'
    if ~isfield(s, name{1}), s.(name{1}) = d.(name{1}); end
  end
end
