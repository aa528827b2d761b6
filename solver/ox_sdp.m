function [x, info] = ox_sdp(prob, opts)
% OX_SDP  Primal-dual interior-point method for semidefinite programs.
%
%   [x, info] = ox_sdp(prob)
%   [x, info] = ox_sdp(prob, opts)
%
%   Solves   minimise c' * x   subject to
%     A_b(x) = constTerm_b + terms_b(x) >= 0   for every LMI block b (oxcore)
%     Lsym + i Lskew' <= X + iY  (floor),  X + iY <= Usym + i Uskew'  (ceil)
%                                              Hermitian bounds, real form 2n x 2n
%     h + G * x >= 0                           (the LP block)
%     E * x = f                                (equalities)
%     lo < x_v < up                            (scalar-variable bounds)
%   and its dual
%     maximise -sum_b <constTerm_b, Z_b> - h' z + f' y + lo' zlo - up' zup
%     subject to sum_b <A_b,i, Z_b> + (G' z)_i + (E' y)_i + zlo_i - zup_i = c_i,
%                Z_b >= 0, z, zlo, zup >= 0 (bound terms on scalar variables),
%   where A_b,i is the coefficient of x_i in A_b (the Hermitian bounds count
%   as blocks b of their own). prob is the problem struct of ox_sdpa and the
%   builder (fields layout, c, lmi, lp, E, f, lo, up, floor, ceil; see
%   solver/ox_sdpa.m and ox_compile; lmi{b}.At is formed here where it is
%   missing). Only layout, c and one inequality are required.
%
%   Set-up: a scalar variable of cost 0 that only one LMI block holds, with
%   a semidefinite coefficient F of rank r < d (gpp's e e'), leaves the
%   dual no interior: every dual Z has <F, Z> = 0. The block is reduced to
%   Q' A(x) Q >= 0 with Q a basis of F's null space, without the variable
%   (same infimum); afterwards info.Z{b} = Q W Q' and the variable is set to
%   the least value that makes A(x) >= 0 (it grows without bound as the
%   point approaches the infimum). gpp100 and gpp124-1 stall at 1e-7 without
%   this and end solved in 12 and 16 iterations with it.
%
%   Small LMI blocks (order at most 16, scalar variables only) are packed
%   into block-diagonal groups of order at most 64 and at least 4 blocks,
%   each one LMI for the iterations (one oxcore call and one set of d x d
%   operations instead of one per block); info.Z gives the blocks back as
%   the problem has them. truss2 (34 blocks of order 4) took 0.80 s, now
%   under 0.4 s.
%
%   Method: the homogeneous self-dual embedding (two more scalars tau and
%   kappa), so that the start needs nothing from the user and an infeasible
%   or unbounded problem ends with a certificate; Nesterov-Todd scaling per
%   block; Mehrotra's predictor-corrector. The start: x minimises
%   |A(x)|^2 over E x = f, Z is the least-norm solution of the dual
%   equations, both shifted into the interior, tau = kappa = 1.
%   Each block keeps its scaling as R with V = R R', R^-1 S R^-T =
%   R' Z R = diag(lam), and Ri = R^-1. Each iteration makes one oxcore call
%   per LMI block, with every variable 0, the constant term I and the
%   factors carried through the scaling (rows F Ri', columns Ri u): the call
%   returns <Ri A_i Ri', Ri A_j Ri'> = <V^-1 A_i V^-1, A_j>, the block's
%   Schur matrix over the variables of the block, which is scattered onto
%   the whole. (Passing V itself as the constant term gives the same matrix
%   in exact arithmetic, but oxcore then solves with V, whose condition grows
%   like 1/mu: on truss1 that cost the Schur matrix 8 digits and the run
%   stalled at 1e-7.) A Hermitian bound adds its block by one oxfloor call
%   with x = 0 and the bound -V (oxceil with V); the LP rows add
%   G' diag(z./s) G, the scalar bounds one oxbox call with x = 0 and the
%   bounds -+sqrt(s./z). The sum is factored once by Cholesky (a ridge
%   relative to the diagonal when rounding leaves it indefinite) and the
%   Newton system is solved for two right-hand sides with that factor,
%   equalities and variables of no inequality by the Schur complement
%   E M^-1 E' on it, each solve refined against the Schur matrix formed from
%   the blocks' own products, and each direction refined once more against
%   the whole linearised system (dual, gap and tau-kappa rows) where its
%   error exceeds 1e-2 of the residuals it is to remove. When M is singular
%   to working precision (its Cholesky needs the ridge) and the problem has
%   no equalities, the Newton system is solved from a QR factorisation of
%   the scaled coefficients B (M = B' B; B has half M's condition in
%   digits) where B is small enough (at most 8e6 entries and 1e9
%   multiplications): control2 stalled at 1.6e-7 without it and ends solved
%   in 28 iterations with it. The QR path is also taken for an iteration
%   whose Cholesky factor went through without a ridge but whose refined
%   direction still misses the Newton equations by more than 1e-2 of the
%   residuals it is to remove, where the QR takes at most 1e8
%   multiplications (hinf1 lost an iteration to a step of 0 at cond(M) =
%   6e17 without it). Everything else is d x d work per block: step
%   lengths from the eigenvalues of the scaled directions, S, A(x) and
%   <A_i, Z> from lmi{b}.At, the new scaling from Cholesky factors of the
%   scaled new point.
%
%   Limit: a problem whose dual has no strictly feasible point and whose
%   primal infimum is approached only as x grows without bound (SDPLIB's
%   hinf1-3) ends 'stalled' with its best point: the iterates follow the
%   unbounded direction (|x| = 2.7e6 on hinf1 at relgap 3e-8), the scaled
%   coefficients B (M = B' B) get singular values in three groups
%   (1e4, 1e-3, 1e-10 on hinf1), and once cond(B) is near 1e14 the Newton
%   direction, refined, still misses the dual equations by more than the
%   residual it is to remove: dres climbs from 2e-11 to 2e-8 in four
%   iterations while relgap falls to 3e-8 (hinf2 1e-7, hinf3 9e-7 at
%   best).
%
%   opts (all optional):
%     tol        1e-8   stop when relgap, pres and dres are all below it
%     gapTol, presTol, dresTol   the three separately (default tol)
%     maxIter    100    iteration limit (status 'limit')
%     step       0.99   fraction of the largest step to the boundary
%     verbose    false  one line per iteration: iteration, primal and dual
%                       objective, gap, relgap, pres, dres, predictor and
%                       corrector step, time
%     oxcore, oxfloor, oxceil, oxbox   function handles called instead of
%                       the modules (for tests)
%
%   x: the solution (status 'solved'), the direction (status 'unbounded'),
%   the best point met ('stalled', 'limit'), zeros ('infeasible').
%   info:
%     status     'solved', 'infeasible' (info.Z, info.y are a certificate:
%                <A0, Z> - f'y < 0 normalised to -1, A'(Z) + E'y = 0, Z >= 0),
%                'unbounded' (x is a direction: c' x = -1, A(x) - A(0) >= 0,
%                E x = 0), 'stalled' (info.reason says why; x, info.Z are
%                the best point met) or 'limit'; never an error
%     reason     '' or why the run stalled or stopped
%     primal, dual   c' x and the dual objective
%     gap        complementarity <S, Z> (all blocks, bounds included)
%     relgap     max(gap, |primal - dual|) / (1 + |primal| + |dual|)
%     pres       primal residual / (1 + norm of the constant terms and f)
%     dres       dual residual / (1 + norm(c))
%     iterations, time (seconds)
%     Z          cell: Z{b} the dual matrix of LMI block b, then one per
%                prob.floor and prob.ceil entry (2n x 2n), last the dual
%                vector of the LP block
%     y          multipliers of E x = f;  zlo, zup: duals of the bounds
%     history    one row per iteration: iteration, primal, dual, gap,
%                relgap, pres, dres, tau, kappa, predictor step, step, time
%
%   Errors ox_sdp:<reason> for a problem struct whose fields do not fit,
%   before any module call: badProblem, missingField, badLayout, badCost,
%   badLmi, badConstTerm, badCounts, badFactors, badAt, badLp, badEquality,
%   badBounds, badFloor, noCone; ox_sdp:badOption for opts.
%
%   Example:  [x, info] = ox_sdp(ox_read_sdpa('data/sdplib/truss1.dat-s'));
%
%   See also OX_SDPA, OX_READ_SDPA, OX_COMPILE, OXCORE.

  t0 = tic;
  if nargin < 2 || isempty(opts), opts = struct(); end
  if ~isstruct(opts) || ~isscalar(opts)
    error('ox_sdp:badOption', 'ox_sdp: opts must be a struct.');
  end
  opts = set_defaults(opts);
  P = ox_sdp_setup(prob, opts);
  % Late in the path the Schur factor is nearly singular by design; the
  % accuracy of the steps is watched through the residuals instead.
  w = [warning('off', 'Octave:singular-matrix'), warning('off', 'Octave:nearly-singular-matrix')];
  w2 = warning('off', 'MATLAB:singularMatrix');
  w3 = warning('off', 'MATLAB:nearlySingularMatrix');
  cleanup = onCleanup(@() warning([w, w2, w3]));
  % Octave's default SVD driver (gesvd) is 3x slower than the divide-and-
  % conquer one that MATLAB uses; the NT scaling needs one SVD per block
  % and iteration. The caller's setting is restored on return.
  if exist('svd_driver', 'builtin') || exist('svd_driver', 'file')
    driver = svd_driver('gesdd');
    cleanup2 = onCleanup(@() svd_driver(driver));
  end
  [x, info] = ox_sdp_run(P, opts, t0);
end

function opts = set_defaults(opts)
  def = struct('tol', 1e-8, 'gapTol', [], 'presTol', [], 'dresTol', [], 'maxIter', 100, ...
               'step', 0.99, 'verbose', false, 'oxcore', @oxcore, 'oxbox', @oxbox, ...
               'oxfloor', @oxfloor, 'oxceil', @oxceil);
  names = fieldnames(def);
  for k = 1:numel(names)
    if ~isfield(opts, names{k}) || (isempty(opts.(names{k})) && ~isempty(def.(names{k})))
      opts.(names{k}) = def.(names{k});
    end
  end
  known = [names; {'method'}];
  given = fieldnames(opts);
  for k = 1:numel(given)
    if ~any(strcmp(given{k}, known))
      error('ox_sdp:badOption', 'ox_sdp: unknown option ''%s''.', given{k});
    end
  end
  for name = {'tol', 'step', 'maxIter'}
    v = opts.(name{1});
    if ~isnumeric(v) || ~isscalar(v) || ~isreal(v) || ~(v > 0) || ~isfinite(v)
      error('ox_sdp:badOption', 'ox_sdp: opts.%s must be a positive number.', name{1});
    end
  end
  if opts.step >= 1
    error('ox_sdp:badOption', 'ox_sdp: opts.step must be below 1.');
  end
  for name = {'gapTol', 'presTol', 'dresTol'}
    if isempty(opts.(name{1})), opts.(name{1}) = opts.tol; end
    v = opts.(name{1});
    if ~isnumeric(v) || ~isscalar(v) || ~(v > 0)
      error('ox_sdp:badOption', 'ox_sdp: opts.%s must be a positive number.', name{1});
    end
  end
  for name = {'oxcore', 'oxbox', 'oxfloor', 'oxceil'}
    if ~isa(opts.(name{1}), 'function_handle')
      error('ox_sdp:badOption', 'ox_sdp: opts.%s must be a function handle.', name{1});
    end
  end
  if isfield(opts, 'method') && ~isempty(opts.method) && ~strcmp(opts.method, 'pd')
    error('ox_sdp:badOption', 'ox_sdp: opts.method must be ''pd''.');
  end
end

%!test
%! ## The largest eigenvalue of M as an SDP in SDPA form: minimise t
%! ## subject to t I - M >= 0.
%! M = [2 1 0; 1 3 1; 0 1 4];
%! [t, info] = ox_sdp (ox_sdpa (1, {sparse(M), speye(3)}, 3));
%! assert (info.status, "solved");
%! assert (t, max (eig (M)), 1e-7 * max (eig (M)));

%!demo
%! ## minimise trace(Q) subject to A'Q + QA + I <= 0 and Q >= 0, written
%! ## with the builder; the answer solves the Lyapunov equation
%! ## A'Q + QA + I = 0.
%! A = [-1 2; 0 -3];
%! P = ox_problem ();
%! P = ox_var (P, "Q", "symmetric", 2);
%! P = ox_lmi (P, "stable", eye (2), "<=");
%! P = ox_term (P, "stable", "Q", eye (2), A);
%! P = ox_lmi (P, "positive", zeros (2));
%! P = ox_term (P, "positive", "Q", eye (2));
%! P = ox_cost (P, "Q", eye (2));
%! [x, info] = ox_sdp (ox_compile (P), struct ("verbose", true));
%! Q = ox_value (P, x, "Q")
%! residual = norm (A' * Q + Q * A + eye (2))
