function [x, info] = ox_sdp(prob, opts)
% OX_SDP  Primal-dual interior-point method for semidefinite programs.
%
%   [x, info] = ox_sdp(prob)
%   [x, info] = ox_sdp(prob, opts)
%
%   Solves   minimise c' * x   subject to
%     A_b(x) = constTerm_b + terms_b(x) >= 0   for every LMI block b (oxcore)
%     h + G * x >= 0                           (the LP block)
%     E * x = f                                (equalities)
%     lo < x_v < up                            (scalar-variable bounds)
%   and its dual
%     maximise -sum_b <constTerm_b, Z_b> - h' z + f' y + lo' zlo - up' zup
%     subject to sum_b <A_b,i, Z_b> + (G' z)_i + (E' y)_i + zlo_i - zup_i = c_i,
%                Z_b >= 0, z, zlo, zup >= 0 (bound terms on scalar variables),
%   where A_b,i is the coefficient of x_i in A_b. prob is the problem struct
%   of ox_sdpa and the builder (fields layout, c, lmi, lp, E, f, lo, up,
%   floor, ceil; lmi{b}.At is formed here where it is missing).
%
%   Method: the homogeneous self-dual embedding (two more scalars tau and
%   kappa), so the start x = 0, S = Z = I, tau = kappa = 1 needs nothing
%   from the user and an infeasible or unbounded problem ends with a
%   certificate; Nesterov-Todd scaling per block; Mehrotra's
%   predictor-corrector. Each iteration makes one oxcore call per LMI block
%   (every variable 0, constant term the block's scaling matrix V with
%   V Z V = S: the call returns the block's Schur matrix <V^-1 A_i V^-1, A_j>
%   over the variables of the block), adds G' diag(z./s) G for the LP block
%   and one oxbox call for the bounds, factors the sum once by Cholesky and
%   solves the Newton system for two right-hand sides with that factor
%   (equalities by the Schur complement E M^-1 E' on it). Everything else
%   is d x d work per block: step lengths from the eigenvalues of the scaled
%   directions, S and <A_i, Z> from lmi{b}.At.
%
%   opts (all optional):
%     tol        1e-8   stop when relgap, pres and dres are all below it
%     gapTol, presTol, dresTol   the three separately (default tol)
%     maxIter    100    iteration limit (status 'limit')
%     step       0.99   fraction of the largest step to the boundary
%     verbose    false  one line per iteration
%     oxcore, oxbox     function handles called instead of the modules
%
%   x: the solution (status 'solved'), the direction (status 'unbounded'),
%   the last good point ('stalled', 'limit'), zeros ('infeasible').
%   info:
%     status     'solved', 'infeasible' (info.Z is a certificate:
%                <A0, Z> < 0 normalised to -1, <A_i, Z> = 0, Z >= 0),
%                'unbounded' (x is a direction: c' x = -1, A(x) - A(0) >= 0,
%                E x = 0), 'stalled' (info.reason says why; x, info.Z are
%                the best point met) or 'limit'
%     reason     '' or why the run stalled
%     primal, dual   c' x and the dual objective
%     gap        complementarity <S, Z> (all blocks, bounds included)
%     relgap     max(gap, |primal - dual|) / (1 + |primal| + |dual|)
%     pres       primal residual / (1 + norm of the constant terms and f)
%     dres       dual residual / (1 + norm(c))
%     iterations, time (seconds)
%     Z          1 x (nb + 1) cell: Z{b} the dual matrix of LMI block b,
%                Z{nb + 1} the dual vector of the LP block
%     y          multipliers of E x = f;  zlo, zup: duals of the bounds
%     history    one row per iteration: iteration, primal, dual, gap,
%                relgap, pres, dres, tau, kappa, predictor step, step, time
%
%   Errors ox_sdp:<reason> for a problem struct whose fields do not fit,
%   before any module call (see ox_sdp_check).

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
