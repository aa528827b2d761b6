function [x, info] = ox_sdp_run(P, opts, t0)
% OX_SDP_RUN  The interior-point iterations of ox_sdp on the working data P.
%
%   Homogeneous self-dual embedding: with slacks S_b (LMI blocks) and s (LP
%   and bound rows) and duals Z_b, z, y, the residuals
%     rp_b = tau A0_b + A_b(x) - S_b,  rl = tau h + G x - s,  re = E x - tau f,
%     rd   = sum_b A_b'(Z_b) + G' z - E' y - tau c,
%     rg   = kappa + c' x + f' y + sum_b <A0_b, Z_b> + h' z
%   are driven to 0 together with the complementarity S Z, s z, tau kappa.
%   Each block keeps its Nesterov-Todd scaling as R (V = R R', R^-1 S R^-T =
%   R' Z R = diag(lam)) and its inverse Ri; a step updates R and Ri from
%   Cholesky factors of the scaled new point, so S and Z are never factored
%   directly (they are ill-conditioned late in the path, the scaled point
%   is not). LP rows keep s and z themselves (V = diag(sqrt(s ./ z))).

  N = P.N; nb = P.nb; nl = size(P.G, 1); nlp = P.nlp;
  c = P.c; E = P.E; f = P.f; G = P.G; h = P.h; Gt = G';
  info = struct('status', '', 'reason', '', 'primal', NaN, 'dual', NaN, 'gap', NaN, ...
                'relgap', NaN, 'pres', NaN, 'dres', NaN, 'iterations', 0, 'time', 0, ...
                'Z', {{}}, 'y', [], 'zlo', [], 'zup', [], 'history', zeros(0, 12));

  zeroZ = [arrayfun(@(B) zeros(B.d), P.blk, 'UniformOutput', false), {zeros(nlp, 1)}];
  info.zlo = zeros(P.nScalar, 1); info.zup = zeros(P.nScalar, 1);

  % Equalities: dependent rows out (from an SVD of E); inconsistent ones
  % are a certificate of infeasibility, y with E' y = 0 and f' y = 1.
  ne0 = size(E, 1);
  keepE = (1:ne0)';
  if ne0 > 0
    [Ue, Se] = svd(full(E));
    sv = diag(Se(1:min(size(Se)), 1:min(size(Se))));
    rk = sum(sv > max(size(E)) * eps(max([sv; 0])));
    if rk < ne0
      Y = Ue(:, rk + 1:end);
      g = Y' * f;
      if norm(g) > 1e-9 * (1 + norm(f))
        x = zeros(N, 1);
        info.status = 'infeasible';
        info.reason = 'the equalities are inconsistent';
        info.primal = Inf; info.dual = Inf;
        info.y = Y * g / (g' * g);
        [~, info.Z] = undo_reduction(P, x, zeroZ, 'infeasible');
        info.time = toc(t0);
        return;
      end
      [~, ~, pe] = qr(full(E'), 0);
      keepE = sort(pe(1:rk))';
      E = E(keepE, :); f = f(keepE);
    end
  end

  % Variables in no inequality and no equality: the cost decides at once.
  lone = P.free(~P.inE(P.free));
  if any(c(lone) ~= 0)
    x = zeros(N, 1);
    v = lone(find(c(lone) ~= 0, 1));
    x(v) = -1 / c(v);
    info.status = 'unbounded';
    info.reason = sprintf('variable %d is in no constraint and has a cost', v);
    info.primal = -Inf; info.dual = -Inf;
    info.y = zeros(ne0, 1);
    [x, info.Z] = undo_reduction(P, x, zeroZ, 'unbounded');
    info.time = toc(t0);
    return;
  end
  if ~isempty(lone)
    E = [E; sparse(1:numel(lone), lone, 1, numel(lone), N)];
    f = [f; zeros(numel(lone), 1)];
  end
  ne = size(E, 1); Et = E';
  P.Ework = E;                   % E as the iterations use it (newton_residual)
  % The row factors each LMI block has (scaled_args), found once.
  for b = 1:P.nb
    ks = [3 4 5 6 9 10 13 14];
    if b <= P.nlmi, ks = ks(~cellfun(@isempty, P.blk(b).args(ks))); else, ks = []; end
    P.blk(b).rowFactors = ks;
  end
  free = P.free;
  inCone = true(N, 1); inCone(free) = false;
  cone = find(inCone);           % setdiff((1:N)', free); setdiff is an m-file

  nu = sum([P.blk.d]) + nl;
  normA0 = sqrt(sum(arrayfun(@(B) norm(B.A0, 'fro')^2, P.blk)) + norm(h)^2 + norm(f)^2);
  normc = norm(c);

  % Start: least squares with the identity scaling (ls_start), tau = kappa = 1.
  tau = 1; kappa = 1;
  I = cell(1, nb);
  for b = 1:nb, I{b} = eye(P.blk(b).d); end
  [x, y, R, Ri, Rf, lam, s, z, ok] = ls_start(P, opts, I, c, E, Et, f, cone, free, G, Gt, h);
  if ~ok
    % The identity-scaled Schur matrix is singular (a variable without
    % curvature at the identity): x = 0, S = Z = I instead.
    x = zeros(N, 1); y = zeros(ne, 1); R = I; Ri = I;
    Rf = cellfun(@lu_factor, I, 'UniformOutput', false);
    lam = arrayfun(@(B) ones(B.d, 1), P.blk, 'UniformOutput', false);
    s = ones(nl, 1); z = ones(nl, 1);
  end

  best = [];
  bestMeasure = Inf;
  bestCert = Inf; certIt = 0;
  status = ''; reason = '';
  stepA = 0; step = 0;
  if opts.verbose
    fprintf('%4s %15s %15s %9s %9s %9s %9s %6s %6s %8s\n', 'iter', 'primal', 'dual', 'gap', ...
            'relgap', 'pres', 'dres', 'predct', 'step', 'time');
  end
  for it = 0:opts.maxIter
    % Residuals and measures at the current point.
    S = cell(1, nb); Z = S; Ax = S; rp = S;
    for b = 1:nb
      B = P.blk(b);
      X = R{b} * (lam{b} .* R{b}');
      S{b} = (X + X') / 2;
      X = Ri{b}' * (lam{b} .* Ri{b});
      Z{b} = (X + X') / 2;
      Ax{b} = reshape(B.At * x(B.vars), B.d, B.d);
      rp{b} = tau * B.A0 + Ax{b} - S{b};
    end
    Gx = G * x;
    rl = tau * h + Gx - s;
    re = E * x - tau * f;
    AZ = adjoint(P, Z, z, Gt);
    rd = AZ - Et * y - tau * c;
    hz = h' * z; sz = s' * z;
    for b = 1:nb
      hz = hz + sum(sum(P.blk(b).A0 .* Z{b}));
      sz = sz + sum(sum(S{b} .* Z{b}));
    end
    cx = c' * x; fy = f' * y;
    rg = kappa + cx + fy + hz;
    mu = (sz + tau * kappa) / (nu + 1);
    nrp2 = norm(rl)^2 + norm(re)^2;
    nlin2 = norm(Gx - s)^2 + norm(E * x)^2;
    for b = 1:nb
      nrp2 = nrp2 + norm(rp{b}, 'fro')^2;
      nlin2 = nlin2 + norm(Ax{b} - S{b}, 'fro')^2;
    end
    pcost = cx / tau; dcost = -(hz + fy) / tau;
    pres = sqrt(nrp2) / tau / (1 + normA0);
    dres = norm(rd) / tau / (1 + normc);
    gap = sz / tau^2;
    relgap = max(gap, abs(pcost - dcost)) / (1 + abs(pcost) + abs(dcost));
    pinf = Inf; dinf = Inf;
    if hz + fy < 0, pinf = norm(AZ - Et * y) / (-(hz + fy)) / max(1, normc); end
    if cx < 0, dinf = sqrt(nlin2) / (-cx) / max(1, normA0); end
    el = toc(t0);
    info.history(end + 1, :) = [it, pcost, dcost, gap, relgap, pres, dres, tau, kappa, stepA, step, el];
    if opts.verbose
      fprintf('%4d %15.8e %15.8e %9.2e %9.2e %9.2e %9.2e %6.3f %6.3f %8.2f\n', it, pcost, dcost, ...
              gap, relgap, pres, dres, stepA, step, el);
    end
    measure = max([relgap / opts.gapTol, pres / opts.presTol, dres / opts.dresTol]);
    if isfinite(measure) && measure < bestMeasure
      bestMeasure = measure;
      best = struct('x', x / tau, 'y', y / tau, 'Z', {scale_cells(Z, 1 / tau)}, 'z', z / tau, ...
                    'primal', pcost, 'dual', dcost, 'gap', gap, 'relgap', relgap, ...
                    'pres', pres, 'dres', dres, 'it', it);
    end
    if pres <= opts.presTol && dres <= opts.dresTol && relgap <= opts.gapTol
      status = 'solved'; break;
    end
    if pinf <= opts.presTol
      status = 'infeasible'; break;
    end
    if dinf <= opts.dresTol
      status = 'unbounded'; break;
    end
    if it == opts.maxIter
      status = 'limit'; reason = sprintf('%d iterations', it); break;
    end
    % No progress: in 10 iterations neither the measure of optimality nor
    % that of a certificate reached a new best (rounding has the last word).
    if min(pinf, dinf) < 0.9 * bestCert, bestCert = min(pinf, dinf); certIt = it; end
    if ~isempty(best) && it - best.it >= 10 && it - certIt >= 10
      status = 'stalled'; reason = 'no progress in 10 iterations'; break;
    end

    % Schur matrix: one oxcore call per LMI block (every variable 0, the
    % factors carried through the block's scaling), one oxfloor / oxceil
    % call per Hermitian bound, the LP rows directly, the bounds by oxbox.
    v = sqrt(s ./ z);                      % LP scaling: V = diag(v)
    M = schur_blocks(P, opts, Ri, R);
    if nlp > 0
      % G1' D G1 added in place on its nonzeros (no N x N temporary).
      G1 = G(1:nlp, :);
      [i, j, w] = find(G1' * (sparse(1:nlp, 1:nlp, z(1:nlp) ./ s(1:nlp), nlp, nlp) * G1));
      k = i + (j - 1) * N;
      M(k) = M(k) + w;
    end
    if nl > nlp
      nLo = numel(P.iLo);
      loArg = -Inf(P.nScalar, 1); upArg = Inf(P.nScalar, 1);
      loArg(P.iLo) = -v(nlp + (1:nLo));
      upArg(P.iUp) = v(nlp + nLo + 1:end);
      [~, ~, M] = opts.oxbox(P.layout, zeros(N, 1), loArg, upArg, zeros(N, 1), M);
    end
    if ~isempty(free), M = M(cone, cone); end
    [Rm, M, ridge, ok] = chol_ridge(M);
    useQR = (~ok || ridge > 0) && ne == 0 && isempty(free) && qr_affordable(P) && all(isfinite(M(:)));
    if useQR
      % M is singular to working precision (finite, but its Cholesky
      % needed a ridge or failed): the Newton system from a QR
      % factorisation of the scaled coefficients instead (newton_qr);
      % without equalities only, where it is one least-squares problem.
      [fac, ok] = newton_qr(P, Ri, v, G, h, c);
      useQR = ok;
    end
    if ~useQR && ok, [fac, ok] = factor_schur(Rm, M, ridge, cone, free, E, Et); end
    if ok && ~useQR
      fac.op = {P, Ri, z ./ s, G, Gt};   % schur_times(fac.op{:}, u)
      fac.plain = ne == 0 && isempty(free);
      fac.M = [];                      % the refinement uses fac.op
    end
    M = []; Rm = [];                   % (clear costs 0.4 ms a call)
    if ~ok
      status = 'stalled'; reason = 'the Schur matrix is not positive definite'; break;
    end

    % Scaled constant terms, and the tau column of the Newton system. The
    % primal side (A0, rp, dS) is scaled by solves with R, not products
    % with Ri: S is kept as R Lam R', and R (R^-1 X R^-T) R' gives X back
    % to rounding, while R Ri = I holds only to eps cond(R) (1e-9 on hinf1
    % late in the path), which let the primal residual grow from 1e-9 to
    % 1e-4 there.
    A0s = cell(1, nb); A0v = cell(1, nb);
    for b = 1:nb
      A0s{b} = sym(rsolve(Rf{b}, P.blk(b).A0));
      A0v{b} = Ri{b}' * A0s{b} * Ri{b};
    end
    hs = h ./ v;
    if useQR
      a0 = []; u1x = []; u1y = []; g1 = [];
    else
      a0 = adjoint(P, A0v, hs ./ v, Gt);
      [u1x, u1y] = solve_kkt(fac, -(c + a0), f);
      g1 = 0;
      for b = 1:nb
        B = P.blk(b);
        W1 = Ri{b} * (reshape(B.At * u1x(B.vars), B.d, B.d) + B.A0) * Ri{b}';
        g1 = g1 - norm(W1, 'fro')^2;
      end
      w1 = (G * u1x + h) ./ v;
      g1 = g1 - norm(w1)^2;
    end
    rps = cell(1, nb);
    for b = 1:nb, rps{b} = rsolve(Rf{b}, rp{b}); end
    lin = struct('rp', {rp}, 'rps', {rps}, 'rl', rl, 're', re, 'rd', rd, 'rg', rg, 'u1x', u1x, ...
                 'u1y', u1y, 'g1', g1, 'A0s', {A0s}, 'hs', hs, 'h', h, 'v', v, 'a0', a0, 'Ri', {Ri}, 'Rf', {Rf}, 'G', G, 'Gt', Gt, ...
                 'floor', [opts.dresTol * tau * (1 + normc), opts.presTol * tau * (1 + normA0), ...
                           opts.gapTol * (tau + abs(cx) + abs(hz + fy))]);

    % Predictor.
    T = cell(1, nb);
    for b = 1:nb, T{b} = -diag(lam{b}); end
    t = -sqrt(s .* z);
    lamLP = sqrt(s .* z);
    [dA, ok, fine] = direction(P, fac, lin, Ri, T, t, 1, -tau * kappa, tau, kappa, c, f, G);
    if ok && ~fine && ~useQR && ne == 0 && isempty(free) && qr_affordable(P, 1e8)
      % M's Cholesky went through without a ridge, but the direction from
      % it, refined, still misses the Newton equations by more than 1e-2
      % of the residuals it is to remove: M is singular to working
      % precision all the same (hinf1 at cond(M) = 6e17, where the step
      % fell to 0). The QR factors instead, for this iteration.
      [facQ, okQ] = newton_qr(P, Ri, v, G, h, c);
      if okQ
        fac = facQ; useQR = true;
        [dA, ok] = direction(P, fac, lin, Ri, T, t, 1, -tau * kappa, tau, kappa, c, f, G);
      end
    end
    if ~ok
      status = 'stalled'; reason = 'the Newton system gave no finite direction'; break;
    end
    alpha = max_step(lam, lamLP, dA, tau, kappa);
    stepA = min(1, alpha);
    sigma = (1 - stepA)^3;

    % Corrector: centring sigma mu and the second-order term.
    for b = 1:nb
      l = lam{b};
      rc = -(dA.dS{b} * dA.dZ{b});
      rc = (rc + rc') / 2;
      rc(1:numel(l) + 1:end) = rc(1:numel(l) + 1:end) + (sigma * mu - l' .^ 2);
      T{b} = 2 * rc ./ (l + l');
    end
    t = (sigma * mu - lamLP .^ 2 - dA.ds .* dA.dz) ./ lamLP;
    rtau = sigma * mu - tau * kappa - dA.dtau * dA.dkappa;
    [dC, ok] = direction(P, fac, lin, Ri, T, t, 1 - sigma, rtau, tau, kappa, c, f, G);
    if ~ok
      status = 'stalled'; reason = 'the Newton system gave no finite direction'; break;
    end
    alpha = max_step(lam, lamLP, dC, tau, kappa);
    step = min(1, opts.step * alpha);

    % Step; the new scaling from Cholesky factors of the scaled new point.
    for tries = 1:4
      [Rn, Rin, Rfn, lamn, ok] = new_scaling(R, Ri, lam, dC, step);
      if ok, break; end
      step = step / 2;
    end
    if ~ok || step < 1e-10
      status = 'stalled'; reason = sprintf('step too short (%.1e)', step); break;
    end
    R = Rn; Ri = Rin; Rf = Rfn; lam = lamn;
    s = s + step * (v .* dC.ds);
    z = z + step * (dC.dz ./ v);
    x = x + step * dC.dx;
    y = y + step * dC.dy;
    tau = tau + step * dC.dtau;
    kappa = kappa + step * dC.dkappa;
  end

  info.status = status;
  info.reason = reason;
  info.iterations = it;
  nlo = numel(P.iLo);
  switch status
    case 'solved'
      x = x / tau;
      info.Z = [scale_cells(Z, 1 / tau), {z(1:nlp) / tau}];
      info.y = -y / tau;
      zb = z(nlp + 1:end) / tau;
      [info.primal, info.dual, info.gap, info.relgap, info.pres, info.dres] = ...
          deal(pcost, dcost, gap, relgap, pres, dres);
    case 'infeasible'
      scale = -1 / (hz + fy);
      info.Z = [scale_cells(Z, scale), {z(1:nlp) * scale}];
      info.y = -y * scale;
      zb = z(nlp + 1:end) * scale;
      x = zeros(N, 1);
      info.primal = Inf; info.dual = Inf;
      info.pres = pres; info.dres = pinf;
    case 'unbounded'
      x = x / (-cx);
      info.Z = [arrayfun(@(B) zeros(B.d), P.blk, 'UniformOutput', false), {zeros(nlp, 1)}];
      info.y = zeros(ne, 1);
      zb = zeros(nl - nlp, 1);
      info.primal = -Inf; info.dual = -Inf;
      info.pres = dinf; info.dres = dres;
    otherwise
      if isempty(best)
        best = struct('x', x / tau, 'y', y / tau, 'Z', {scale_cells(Z, 1 / tau)}, 'z', z / tau, ...
                      'primal', pcost, 'dual', dcost, 'gap', gap, 'relgap', relgap, ...
                      'pres', pres, 'dres', dres, 'it', it);
      end
      x = best.x;
      info.Z = [best.Z, {best.z(1:nlp)}];
      info.y = -best.y;
      zb = best.z(nlp + 1:end);
      [info.primal, info.dual, info.gap, info.relgap, info.pres, info.dres] = ...
          deal(best.primal, best.dual, best.gap, best.relgap, best.pres, best.dres);
      if ~isempty(reason), reason = sprintf('%s; best point of iteration %d', reason, best.it); end
      info.reason = reason;
  end
  [x, info.Z] = undo_reduction(P, x, info.Z, status);
  yk = info.y(1:numel(keepE));
  info.y = zeros(ne0, 1);
  info.y(keepE) = yk;
  info.zlo = zeros(P.nScalar, 1); info.zup = zeros(P.nScalar, 1);
  info.zlo(P.iLo) = zb(1:nlo);
  info.zup(P.iUp) = zb(nlo + 1:end);
  info.time = toc(t0);
end

function [x, y, R, Ri, Rf, lam, s, z, ok] = ls_start(P, opts, I, c, E, Et, f, cone, free, G, Gt, h)
% The start: x minimises |A(x)|^2 (all blocks, A0 included) over E x = f
% and S = A(x); Z is the least-norm solution of A'(Z) + E'y = c; S and Z
% are shifted along I until positive definite (the smallest eigenvalue to
% 1 when it is below 1e-8). Both least-squares problems use the Schur
% matrix of the identity scaling (one oxcore call per block) and its one
% Cholesky factor. ok is false when that matrix cannot be factored.
  N = P.N; nb = P.nb; nl = size(G, 1);
  x = []; y = []; R = {}; Ri = {}; Rf = {}; lam = {}; s = []; z = [];
  M = schur_blocks(P, opts, I, I);
  G1 = G(1:P.nlp, :);
  M = M + full(G1' * G1);
  if nl > P.nlp
    % Bound rows: oxbox with x = 0 and the bounds at -1 and 1 adds 1 per row.
    loArg = -Inf(P.nScalar, 1); upArg = Inf(P.nScalar, 1);
    loArg(P.iLo) = -1; upArg(P.iUp) = 1;
    [~, ~, M] = opts.oxbox(P.layout, zeros(N, 1), loArg, upArg, zeros(N, 1), M);
  end
  if ~isempty(free), M = M(cone, cone); end
  [Rm, M, ridge, ok] = chol_ridge(M);
  if ok, [fac, ok] = factor_schur(Rm, M, ridge, cone, free, E, Et); end
  if ~ok, return; end
  ones1 = ones(nl, 1);
  fac.op = {P, I, ones1, G, Gt};
  fac.plain = size(E, 1) == 0 && isempty(free);
  A0 = cell(1, nb);
  for b = 1:nb, A0{b} = P.blk(b).A0; end
  [x, ~] = solve_kkt(fac, -adjoint(P, A0, h, Gt), f);
  [w, y] = solve_kkt(fac, c, zeros(size(f)));
  y = -y;
  S = cell(1, nb); Z = S;
  lo = Inf; loZ = Inf;
  for b = 1:nb
    B = P.blk(b);
    Aw = reshape(B.At * w(B.vars), B.d, B.d);
    S{b} = sym(B.A0 + reshape(B.At * x(B.vars), B.d, B.d));
    Z{b} = sym(Aw);
    lo = min(lo, min(eig(S{b}))); loZ = min(loZ, min(eig(Z{b})));
  end
  s = h + G * x; z = G * w;
  lo = min([lo; s]); loZ = min([loZ; z]);
  shift = @(l) (l <= 1e-8) * (1 - l);
  for b = 1:nb
    S{b} = S{b} + shift(lo) * eye(P.blk(b).d);
    Z{b} = Z{b} + shift(loZ) * eye(P.blk(b).d);
  end
  s = s + shift(lo); z = z + shift(loZ);
  R = cell(1, nb); Ri = R; Rf = R; lam = R;
  for b = 1:nb
    Ls = chol(S{b}, 'lower'); Lz = chol(Z{b}, 'lower');
    [U, Sg, Q] = svd(Lz' * Ls);
    sg = diag(Sg); q = 1 ./ sqrt(sg);
    R{b} = (Ls * Q) .* q';
    [Ri{b}, Rf{b}] = inverse(R{b});
    lam{b} = sg;
  end
end

function [x, Z] = undo_reduction(P, x, Z, status)
% For a block reduced at set-up (ox_sdp_setup, reduce_block): the dual
% matrix Q W Q' of the full order, and the removed variable set to the
% least t with S + t F >= 0 (S the block at x without it; for a direction,
% the block's linear part), which exists while Q' S Q > 0.
  for b = 1:P.nlmi
    red = P.blk(b).red;
    if isempty(red), continue; end
    Z{b} = red.Q * Z{b} * red.Q';
    if strcmp(status, 'infeasible'), continue; end
    S = reshape(red.At * x(red.vars), red.d, red.d);
    if ~strcmp(status, 'unbounded'), S = S + red.A0; end
    S = (S + S') / 2;
    A = red.Q' * S * red.Q; Bm = red.Q' * S * red.P; C = red.P' * S * red.P;
    Fp = red.P' * red.F * red.P; Fp = (Fp + Fp') / 2;
    % Q' S Q is positive definite up to the primal residual; a shift of its
    % smallest eigenvalue to 1e-10 |S| keeps t finite, and S + t F then
    % misses definiteness by that much at most.
    A = (A + A') / 2;
    lmin = min(eig(A));
    floorA = 1e-10 * max(1, norm(S, 'fro'));
    if lmin < floorA, A = A + (floorA - lmin) * eye(size(A, 1)); end
    La = chol(A, 'lower');
    Y = La \ Bm;
    [Lf, p] = chol(Fp, 'lower');
    if p > 0, continue; end
    K = Lf \ (Y' * Y - C) / Lf';
    x(red.var) = max(0, max(eig((K + K') / 2)));
  end
  Z = unpack(P, Z);
end

function Zo = unpack(P, Z)
% The dual matrices of the LMI blocks as the problem gave them: a packed
% group (ox_sdp_setup, pack_blocks) split into its diagonal blocks.
  nh = P.nb - P.nlmi;
  Zo = cell(1, P.nlmiOrig + nh + 1);
  for g = 1:P.nlmi
    tab = P.pack{g};
    if size(tab, 1) == 1, Zo{tab(1)} = Z{g}; continue; end   % a block of its own (may be reduced)
    for k = 1:size(tab, 1)
      r = tab(k, 2) + (1:tab(k, 3));
      Zo{tab(k, 1)} = Z{g}(r, r);
    end
  end
  Zo(P.nlmiOrig + (1:nh)) = Z(P.nlmi + (1:nh));
  Zo{end} = Z{end};
end

function M = schur_blocks(P, opts, Ri, R)
% The Schur matrix of the LMI blocks and the Hermitian bounds for the
% scalings R (V = R R') and Ri = R^-1: an LMI block by oxcore on its scaled
% factors, scattered onto the block's variables (or taken whole when the
% block has them all); a Hermitian bound by oxfloor with the bound -V
% (oxceil with V), x = 0, which adds <V^-1 Q_p V^-1, Q_q> onto M.
  N = P.N;
  M = [];
  for b = 1:P.nlmi
    B = P.blk(b);
    a = scaled_args(B.args, Ri{b}, B.rowFactors);
    [~, ~, ~, H] = opts.oxcore(a{:});
    if isempty(M) && numel(B.vars) == N && all(B.vars == (1:N)')   % (isequal is interpreted)
      M = H;
    else
      if isempty(M), M = zeros(N); end
      M(B.vars, B.vars) = M(B.vars, B.vars) + H;
    end
  end
  if isempty(M), M = zeros(N); end
  for b = P.nlmi + 1:P.nb
    B = P.blk(b);
    n = B.d / 2;
    V = R{b} * R{b}';
    V = (V + V') / 2;
    if strcmp(B.kind, 'floor')
      [~, M] = opts.oxfloor(P.layout, zeros(N, 1), B.symIndex, B.skewIndex, -V(1:n, 1:n), ...
                            -V(1:n, n + 1:end), zeros(N, 1), M);
    else
      [~, M] = opts.oxceil(P.layout, zeros(N, 1), B.symIndex, B.skewIndex, V(1:n, 1:n), ...
                           V(1:n, n + 1:end), zeros(N, 1), M);
    end
  end
end

function a = scaled_args(a, Ri, ks)
% oxcore's inputs for the Schur matrix of one block: the factors carried
% through the scaling (rows F -> F Ri', columns u -> Ri u) and the constant
% term I, every variable 0. The call then returns
% <Ri A_i Ri', Ri A_j Ri'> = <V^-1 A_i V^-1, A_j>, V = R R' the block's NT
% scaling matrix, without a solve with V (whose condition grows like 1/mu
% and would cost the last digits of the Schur matrix late in the path).
% ks lists the row factors the block has (of a{[3 4 5 6 9 10 13 14]}).
  Rt = Ri';
  for k = ks
    a{k} = a{k} * Rt;
  end
  a{17} = Ri * a{17};
  a{18} = Ri * a{18};
  a{20} = [a{17}, a{18}];
  a{21} = a{20}';
  a{22} = eye(size(Ri, 1));
end

function ok = qr_affordable(P, flops)
% Whether the QR factorisation of newton_qr fits: B has at most 8e6
% entries and its factorisation takes at most 1e9 multiplications (about
% the cost of the Schur matrix of a block of order 100 with 500 variables),
% or at most flops when given.
  if nargin < 2, flops = 1e9; end
  rows = sum([P.blk.d] .^ 2) + size(P.G, 1);
  ok = rows * P.N <= 8e6 && rows * P.N ^ 2 <= flops;
end

function [fac, ok] = newton_qr(P, Ri, v, G, h, c)
% The Newton system by a QR factorisation, for a problem without
% equalities: B = [vec(Ri_b A_b,i Ri_b') per block; diag(1./v) G] (column
% i the scaled coefficient of x_i, M = B' B) and b0 = [vec(Ri_b A0_b
% Ri_b'); h ./ v] (the scaled coefficient of tau). With B = Q R, every
% product that the Schur form forms through M^-1 B' or B M^-1 B' is taken
% through Q instead (direction_qr), and the tau column's |P b0|^2, P the
% projection off the range of B, from b0 - Q Q' b0: the condition of B is
% the square root of that of M, and the terms of size 1/mu that cancel in
% the Schur form (the tau column c + B' b0 and its solution) never appear.
  rows = cell(P.nb + 1, 1); r0 = rows;
  N = P.N;
  for b = 1:P.nb
    B = P.blk(b);
    d = B.d; m = numel(B.vars);
    W = Ri{b} * reshape(full(B.At), d, d * m);            % Ri A_i, side by side
    W = reshape(permute(reshape(W, d, d, m), [2 1 3]), d, d * m);
    W = reshape(Ri{b} * W, d * d, m);                      % vec(Ri A_i Ri')
    Bb = zeros(d * d, N);
    Bb(:, B.vars) = W;
    rows{b} = Bb;
    X = Ri{b} * B.A0 * Ri{b}';
    r0{b} = reshape((X + X') / 2, [], 1);
  end
  nl = size(G, 1);
  rows{end} = full(sparse(1:nl, 1:nl, 1 ./ v, nl, nl) * G);
  r0{end} = h ./ v;
  [Q, R] = qr(vertcat(rows{:}), 0);
  b0 = vertcat(r0{:});
  qb = Q' * b0;
  Rt = R';
  pb = b0 - Q * qb;
  % What direction_qr needs of c, the same for every right-hand side.
  pc = Rt \ c;
  fac = struct('Q', Q, 'R', R, 'Rt', Rt, 'b0', b0, 'qb', qb, 'pb', pb, 'pc', pc, ...
               'u1', -(R \ (pc + qb)), 'den0', -(pb' * pb + pc' * pc));
  ok = size(R, 1) == N && all(isfinite(R(:))) && all(abs(diag(R)) > 0);
end

function X = sym(X)
  X = (X + X') / 2;
end

function C = scale_cells(C, a)
  for k = 1:numel(C), C{k} = C{k} * a; end
end

function g = adjoint(P, Z, z, Gt)
% sum_b A_b'(Z_b) + G' z: the vector of <A_i, Z> over all blocks.
  g = Gt * z;
  for b = 1:P.nb
    B = P.blk(b);
    g(B.vars) = g(B.vars) + B.At' * Z{b}(:);
  end
  g = full(g);
end

function [Rm, M, ridge, ok] = chol_ridge(M)
% Cholesky of the Schur matrix M. Late in the path rounding can leave it
% indefinite (a degenerate problem makes it singular in the limit): then a
% ridge relative to its diagonal, 1e-14 growing by 100 up to 1e-6, is added
% in place and taken off again after the factorisation, so M stays the true
% Schur matrix for the refinement in solve_kkt.
  n = size(M, 1);
  dM = diag(M);
  ridge = 0;
  Rm = [];
  ok = all(isfinite(dM)) && all(dM > 0);
  if ~ok, return; end
  [Rm, p] = chol(M);
  r = 1e-14;
  while p > 0 && r <= 1e-6
    M(1:n + 1:end) = dM' * (1 + r);
    [Rm, p] = chol(M);
    ridge = r;
    r = r * 100;
  end
  if ridge > 0, M(1:n + 1:end) = dM'; end
  ok = p == 0;
end

function [fac, ok] = factor_schur(Rm, M, ridge, cone, free, E, Et)
% The factors for the Newton system [M, E'; E, 0] from the Cholesky factor
% Rm of M (over the variables with a cone term): equalities and free
% variables by the Schur complement E M^-1 E' on that factor.
  fac = struct('op', [], 'R', Rm, 'Rt', Rm', 'M', M, 'ridge', ridge, 'cone', cone, 'free', free, ...
               'W', [], 'K', [], 'Kt', [], 'Et', Et, 'E', E, 'N', numel(cone) + numel(free), ...
               'plain', false);
  ok = true;
  allCone = isempty(free);
  ne = size(E, 1);
  if ne > 0
    Ec = Et(cone, :);
    W = Rm' \ full(Ec);
    K = W' * W;
    if allCone
      [Rk, p] = chol(K);
      r = 1e-14 * max(1, max(diag(K)));
      while p > 0 && r < 1e-4 * max(1, max(diag(K)))
        K(1:ne + 1:end) = K(1:ne + 1:end) + r;
        [Rk, p] = chol(K);
        r = r * 100;
      end
      ok = p == 0;
      fac.K = Rk; fac.Kt = Rk';
    else
      % [-K, E_f; E_f', 0] [y; x_f] = [r2 - E_c M^-1 r1_c; r1_f]
      Ef = full(E(:, free));
      nf = numel(free);
      Kfull = [-K, Ef; Ef', zeros(nf)];
      [Lk, Uk, Pk] = lu(Kfull);
      ok = all(isfinite(diag(Uk))) && min(abs(diag(Uk))) > 1e-14 * max(abs(diag(Uk)));
      fac.K = {Lk, Uk, Pk};
    end
    fac.W = W;
  elseif ~allCone
    ok = false;   % free variables need equalities (set-up guarantees them)
  end
end

function [dx, dy] = solve_kkt(fac, r1, r2)
% Solves [M, E'; E, 0] [dx; dy] = [r1; r2] with the factors of
% factor_schur, refined with M itself (at most three rounds, while the
% residual falls): this recovers what a ridge or the rounding of a nearly
% singular factor costs.
  if fac.plain
    % No equalities and no free variables: the same rounds on M alone.
    op = fac.op;
    dx = fac.R \ (fac.Rt \ r1);
    dy = zeros(0, 1);
    q1 = r1 - schur_times(op{:}, dx);
    n = norm(q1);
    small = 1e-15 * norm(r1);
    for k = 1:3
      if n <= small, break; end
      nx = dx + fac.R \ (fac.Rt \ q1);
      q1 = r1 - schur_times(op{:}, nx);
      nn = norm(q1);
      if ~(nn < n), break; end
      dx = nx;
      if nn > 0.5 * n, break; end
      n = nn;
    end
    return;
  end
  [dx, dy] = solve_once(fac, r1, r2);
  [q1, q2, n] = kkt_residual(fac, dx, dy, r1, r2);
  small = 1e-15 * (norm(r1) + norm(r2));
  for k = 1:3
    if n <= small, break; end
    [ex, ey] = solve_once(fac, q1, q2);
    nx = dx + ex; ny = dy + ey;
    [q1, q2, nn] = kkt_residual(fac, nx, ny, r1, r2);
    if ~(nn < n), break; end
    dx = nx; dy = ny;
    if nn > 0.5 * n, break; end
    n = nn;
  end
end

function [q1, q2, n] = kkt_residual(fac, dx, dy, r1, r2)
% The residuals of [M, E'; E, 0] [dx; dy] = [r1; r2] and their size.
  q1 = r1 - fac.Et * dy;
  if ~isempty(fac.op)
    q1 = q1 - schur_times(fac.op{:}, dx);
  else
    cone = fac.cone;
    q1(cone) = q1(cone) - fac.M * dx(cone);
  end
  q2 = r2 - fac.E * dx;
  n = norm(q1) + norm(q2);
end

function g = schur_times(P, Ri, d, G, Gt, u)
% The Schur matrix times u from the blocks' data: sum_b A_b'(V^-1 A_b(u) V^-1)
% + G' diag(d) G u, in the same products as the directions and residuals.
  g = Gt * (d .* (G * u));
  for b = 1:P.nb
    B = P.blk(b);
    X = Ri{b} * reshape(B.At * u(B.vars), B.d, B.d) * Ri{b}';
    X = Ri{b}' * X * Ri{b};
    g(B.vars) = g(B.vars) + B.At' * X(:);
  end
  g = full(g);
end

function [dx, dy] = solve_once(fac, r1, r2)
% One solve with the factors of factor_schur (triangular solves by
% backslash, which sees the triangle; linsolve is an interpreted wrapper).
  Rm = fac.R;
  ne = numel(r2);
  if isempty(fac.free)
    t = fac.Rt \ r1;
    if ne > 0
      dy = fac.K \ (fac.Kt \ (fac.W' * t - r2));
      t = t - fac.W * dy;
    else
      dy = zeros(0, 1);
    end
    dx = Rm \ t;
  else
    cone = fac.cone; free = fac.free;
    t = fac.Rt \ r1(cone);
    rhs = [r2 - fac.W' * t; r1(free)];
    K = fac.K;
    sol = K{2} \ (K{1} \ (K{3} * rhs));
    dy = sol(1:ne);
    dx = zeros(fac.N, 1);
    dx(free) = sol(ne + 1:end);
    dx(cone) = Rm \ (t - fac.W * dy);
  end
end

function [d, ok, fine] = direction(P, fac, lin, Ri, T, t, eta, rtau, tau, kappa, c, f, G)
% The Newton direction for the scaled complementarity targets T (per LMI
% block) and t (LP rows), residual weight eta and the tau-kappa target
% rtau, refined against the whole linearised system: late in the path the
% reduced system below loses digits (its tau column, c + a0 and |A0~|^2,
% grows like 1/mu and cancels), and a direction that misses the dual or
% the tau-kappa equation by more than the step can absorb makes the steps
% collapse (control2 at 1e-7). The residuals of those equations, formed
% from the unscaled quantities, are solved for once more on the same
% factor and the correction added while it makes them smaller. fine:
% whether the residuals end below 1e-2 of those the step is to remove.
  nb = P.nb;
  fine = false;
  rhs.qs = cell(1, nb);
  for b = 1:nb, rhs.qs{b} = -eta * lin.rps{b}; end
  rhs.ql = -eta * lin.rl; rhs.qe = -eta * lin.re; rhs.qd = -eta * lin.rd; rhs.qg = -eta * lin.rg;
  rhs.T = T; rhs.t = t; rhs.rtau = rtau;
  d = direction_rhs(P, fac, lin, Ri, rhs, tau, kappa, c, f);
  ok = all(isfinite(d.dx)) && isfinite(d.dtau) && isfinite(d.dkappa);
  if ~ok, return; end
  [res, n] = newton_residual(P, lin, Ri, rhs, d, tau, kappa, c, f, G);
  % Refined only where the error matters: above 1e-2 of the residuals the
  % step is to remove or of the tolerances (tau kappa for the last row).
  fine = residuals_small(res, lin, tau, kappa);
  if fine, return; end
  zero = rhs;
  for b = 1:nb, zero.qs{b} = zeros(P.blk(b).d); zero.T{b} = zero.qs{b}; end
  zero.ql = zeros(size(rhs.ql)); zero.t = zero.ql;
  for k = 1:2
    if ~(n > 0), break; end
    zero.qd = res.qd; zero.qe = res.qe; zero.qg = res.qg; zero.rtau = res.rtau;
    e = direction_rhs(P, fac, lin, Ri, zero, tau, kappa, c, f);
    dn = add_direction(d, e);
    [resn, nn] = newton_residual(P, lin, Ri, rhs, dn, tau, kappa, c, f, G);
    if ~(nn < n), break; end
    d = dn; res = resn;
    if nn > 0.5 * n, break; end
    n = nn;
  end
  ok = all(isfinite(d.dx)) && isfinite(d.dtau) && isfinite(d.dkappa);
  fine = residuals_small(res, lin, tau, kappa);
end

function small = residuals_small(res, lin, tau, kappa)
% Whether the residuals res of a direction are below 1e-2 of those the
% step is to remove or of the tolerances (tau kappa for the last row).
  small = norm(res.qd) <= 1e-2 * max(norm(lin.rd), lin.floor(1)) && ...
          norm(res.qe) <= 1e-2 * max(norm(lin.re), lin.floor(2)) && ...
          abs(res.qg) <= 1e-2 * max(abs(lin.rg), lin.floor(3)) && abs(res.rtau) <= 1e-2 * tau * kappa;
end

function d = add_direction(d, e)
  d.dx = d.dx + e.dx; d.dy = d.dy + e.dy; d.dtau = d.dtau + e.dtau; d.dkappa = d.dkappa + e.dkappa;
  d.ds = d.ds + e.ds; d.dz = d.dz + e.dz;
  for b = 1:numel(d.dS)
    d.dS{b} = d.dS{b} + e.dS{b}; d.dZ{b} = d.dZ{b} + e.dZ{b};
  end
end

function [res, n] = newton_residual(P, lin, Ri, rhs, d, tau, kappa, c, f, G)
% The residuals of the dual, equality, gap and tau-kappa equations of the
% linearised system at the direction d (the primal and complementarity
% equations hold by construction of dS and dZ), and their size.
  nb = P.nb;
  dZ = cell(1, nb);
  gz = 0;
  for b = 1:nb
    dZ{b} = Ri{b}' * d.dZ{b} * Ri{b};
    gz = gz + sum(sum(P.blk(b).A0 .* dZ{b}));
  end
  dz = d.dz ./ lin.v;
  res.qd = rhs.qd - (adjoint(P, dZ, dz, lin.Gt) - P.Ework' * d.dy - d.dtau * c);
  res.qe = rhs.qe - (P.Ework * d.dx - d.dtau * f);
  res.qg = rhs.qg - (d.dkappa + c' * d.dx + f' * d.dy + gz + lin.h' * dz);
  res.rtau = rhs.rtau - kappa * d.dtau - tau * d.dkappa;
  n = norm(res.qd) + norm(res.qe) + abs(res.qg) + abs(res.rtau) / tau;
end

function d = direction_rhs(P, fac, lin, Ri, rhs, tau, kappa, c, f)
% The direction for the right-hand side rhs of the linearised system
%   A(dx) + dtau A0 - dS = q (scaled: qs = Ri q Ri'),  G dx + dtau h - ds = ql,
%   E dx - dtau f = qe,  A'(dZ) + G' dz - E' dy - dtau c = qd,
%   dkappa + c' dx + f' dy + <A0, dZ> + h' dz = qg,
%   dS~ + dZ~ = T, ds~ + dz~ = t (scaled),  kappa dtau + tau dkappa = rtau.
% The reduced system in (dx, dy, dtau),
%   M dx + E' dy + (c + a0) dtau                   = r1
%   E dx - f dtau                                  = r2
%   (c - a0)' dx + f' dy - (|A0~|^2 + kappa/tau) dtau = r3
% (a0 = A'(V^-1 A0 V^-1), A0~ = Ri A0 Ri'), is solved by the two
% right-hand sides on the one factor of M: dx = u0 + dtau u1, with u1 the
% solution for the right-hand side -(c + a0), f; on QR factors by
% direction_qr.
  if isfield(fac, 'Q')
    d = direction_qr(P, fac, lin, rhs, tau, kappa, c);
    return;
  end
  nb = P.nb; v = lin.v;
  Tv = cell(1, nb);
  r3 = rhs.qg - rhs.rtau / tau;
  for b = 1:nb
    X = rhs.T{b} + rhs.qs{b};
    Tv{b} = Ri{b}' * X * Ri{b};
    r3 = r3 - sum(sum(lin.A0s{b} .* X));
  end
  tl = rhs.t + rhs.ql ./ v;
  r3 = r3 - lin.hs' * tl;
  r1 = -rhs.qd + adjoint(P, Tv, tl ./ v, lin.Gt);
  r2 = rhs.qe;
  den = lin.g1 - kappa / tau;
  ca = c - lin.a0;
  [dx, dy, dtau] = solve_full(fac, lin, ca, f, den, r1, r2, r3);
  d.dx = dx; d.dy = dy; d.dtau = dtau;
  d = slack_steps(P, lin, rhs, d, rhs.qg - c' * dx - f' * dy);
end

function d = direction_qr(P, fac, lin, rhs, tau, kappa, c)
% direction_rhs on the QR factors of newton_qr (no equalities). With
% w = [vec(T_b + qs_b); t + ql ./ v] the reduced system reads
% M dx + (c + B' b0) dtau = B' w - qd; with p = R'^-1 (-qd) + Q' w and
% pc = R'^-1 c:
%   dx = R^-1 p - dtau R^-1 (pc + Q' b0),
% and dtau from the gap and tau-kappa rows with
% den = -(|P b0|^2 + |pc|^2) - kappa / tau. dS and ds follow from dx
% through At and G as in direction_rhs, so that S and s stay A(x) and
% G x + h up to the residual the next iteration sees.
  nb = P.nb; v = lin.v;
  ws = cell(nb + 1, 1);
  for b = 1:nb, ws{b} = reshape(rhs.T{b} + rhs.qs{b}, [], 1); end
  ws{end} = rhs.t + rhs.ql ./ v;
  w = vertcat(ws{:});
  R = fac.R;
  p = fac.Rt \ (-rhs.qd) + fac.Q' * w;
  u0 = R \ p;
  u1 = fac.u1;
  r3 = rhs.qg - rhs.rtau / tau - fac.b0' * w;
  den = fac.den0 - kappa / tau;
  dtau = (r3 - c' * u0 + fac.qb' * p) / den;
  dx = u0 + dtau * u1;
  d.dx = dx; d.dy = zeros(0, 1); d.dtau = dtau;
  d = slack_steps(P, lin, rhs, d, rhs.qg - c' * dx);
end

function d = slack_steps(P, lin, rhs, d, dk)
% The rest of a direction from its d.dx and d.dtau: dS_b through At and the
% scaling (so that S stays A(x) up to the residual the next iteration
% sees), dZ_b = T_b - dS_b, ds and dz alike for the LP rows, and dkappa
% from the gap row, dk being qg - c' dx - f' dy.
  dx = d.dx; dtau = d.dtau; v = lin.v;
  nb = P.nb;
  dS = cell(1, nb); dZ = dS;
  for b = 1:nb
    B = P.blk(b);
    X = rsolve(lin.Rf{b}, reshape(B.At * dx(B.vars), B.d, B.d) + dtau * B.A0);
    dS{b} = (X + X') / 2 - rhs.qs{b};
    dZ{b} = rhs.T{b} - dS{b};
    dk = dk - sum(sum(lin.A0s{b} .* dZ{b}));
  end
  d.dS = dS; d.dZ = dZ;
  d.ds = (lin.G * dx + dtau * lin.h - rhs.ql) ./ v;
  d.dz = rhs.t - d.ds;
  d.dkappa = dk - lin.hs' * d.dz;
end

function [dx, dy, dtau] = solve_full(fac, lin, ca, f, den, r1, r2, r3)
  [u0x, u0y] = solve_kkt(fac, r1, r2);
  dtau = (r3 - ca' * u0x - f' * u0y) / den;
  dx = u0x + dtau * lin.u1x;
  dy = u0y + dtau * lin.u1y;
end

function alpha = max_step(lam, lamLP, d, tau, kappa)
% Largest step keeping every scaled slack and dual positive: from the
% smallest eigenvalue of Lam^-1/2 dX Lam^-1/2 per block (the scaled point
% is the diagonal Lam), LP rows and tau, kappa directly.
  alpha = Inf;
  dS = d.dS; dZ = d.dZ;
  for b = 1:numel(lam)
    q = 1 ./ sqrt(lam{b});
    Y = q .* dS{b} .* q';
    e = min(eig((Y + Y') / 2));
    Y = q .* dZ{b} .* q';
    e = min(e, min(eig((Y + Y') / 2)));
    if e < 0, alpha = min(alpha, -1 / e); end   % -1/e falls with e
  end
  r = [d.ds; d.dz] ./ [lamLP; lamLP];
  if any(r < 0), alpha = min(alpha, -1 / min(r)); end
  if d.dtau < 0, alpha = min(alpha, -tau / d.dtau); end
  if d.dkappa < 0, alpha = min(alpha, -kappa / d.dkappa); end
end

function [R, Ri, Rf, lam, ok] = new_scaling(R, Ri, lam, d, step)
% NT scaling of the new point from the scaled one: Lam + step dS = L1 L1',
% Lam + step dZ = L2 L2', svd(L2' L1) = U Sig Q': R <- R L1 Q Sig^-1/2,
% Ri <- Sig^-1/2 U' L2' Ri, lam <- diag(Sig); Rf the LU factors of R.
  ok = true;
  Rf = cell(size(R));
  for b = 1:numel(lam)
    Sn = diag(lam{b}) + step * d.dS{b};
    Zn = diag(lam{b}) + step * d.dZ{b};
    [L1, p1] = chol((Sn + Sn') / 2, 'lower');
    [L2, p2] = chol((Zn + Zn') / 2, 'lower');
    if p1 > 0 || p2 > 0, ok = false; return; end
    [U, Sg, Q] = svd(L2' * L1);
    sg = diag(Sg);
    if any(sg <= 0), ok = false; return; end
    q = 1 ./ sqrt(sg);
    R{b} = (R{b} * (L1 * Q)) .* q';
    % Ri from R itself: the product update of Ri drifts away from the
    % inverse of R's (by 1e-4 on control1 late in the path), and the two
    % must describe one point S = R Lam R', Z = Ri' Lam Ri.
    [Ri{b}, Rf{b}] = inverse(R{b});
    lam{b} = sg;
  end
end

function F = lu_factor(R)
% The LU factors {L, U, p} of R (R(p, :) = L U) for rsolve, or {R} itself
% for a block of order below 40, where the backslash on R costs less than
% the factorisation and the triangular solves (both give the same numbers).
  if size(R, 1) < 40
    F = {R};
    return;
  end
  [L, U, p] = lu(R, 'vector');
  F = {L, U, p};
end

function [Ri, F] = inverse(R)
% R^-1 and the factors of R for rsolve: R \ I by the factors that rsolve
% uses afterwards (the same LAPACK factorisation and triangular solves as
% the backslash, so the same numbers, one factorisation per iteration).
  F = lu_factor(R);
  I = eye(size(R, 1));
  if numel(F) == 1
    Ri = R \ I;
  else
    Ri = F{2} \ (F{1} \ I(F{3}, :));
  end
end

function Y = rsolve(F, X)
% (R \ X) / R' from the factors F of R (lu_factor): the primal side is
% scaled by solves with R (see the start of the iterations); with the LU
% factors, four triangular solves in place of two LU factorisations with
% their condition estimates.
  if numel(F) == 1
    Y = (F{1} \ X) / F{1}';
    return;
  end
  Y = F{2} \ (F{1} \ X(F{3}, :));
  Y = Y';
  Y = (F{2} \ (F{1} \ Y(F{3}, :)))';
end
