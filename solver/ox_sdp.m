function [x, info] = ox_sdp(prob, opts)
% OX_SDP  Interior-point solver for semidefinite programs.
%
%   [x, info] = ox_sdp(prob)
%   [x, info] = ox_sdp(prob, opts)
%
%   Solves   minimise c' * x   subject to
%     A_b(x) = constTerm_b + terms_b(x) >= 0   for every LMI block b
%     Lsym + i Lskew' <= X + iY  (floor),  X + iY <= Usym + i Uskew'  (ceil)
%     h + G * x >= 0                           (LP rows)
%     E * x = f                                (equalities)
%     lo < x_v < up                            (scalar-variable bounds)
%   and its dual
%     maximise -sum_b <constTerm_b, Z_b> - h' z + f' y + lo' zlo - up' zup
%     subject to sum_b <A_b,i, Z_b> + (G' z)_i + (E' y)_i + zlo_i - zup_i = c_i,
%                Z_b >= 0, z, zlo, zup >= 0,
%   where A_b,i is the coefficient of x_i in A_b (a Hermitian bound is a
%   block b of its own, of order 2n).
%
%   prob is the struct that ox_sdpa, ox_read_sdpa and ox_compile make:
%     layout    the block layout of x (as for oxcore): [nSym nSkew nRect
%               nScalar, orders, row and column counts]
%     c         N x 1 cost
%     lmi       cell of structs: constTerm (d x d, symmetric) and oxcore's
%               term fields (symCounts, symPlusFactors, ..., scalarCounts,
%               scalarPlusColumns, scalarMinusColumns); optional At
%               (d^2 x N, column i = vec of the coefficient of x_i), which
%               must agree with the terms
%     lp        struct with G (nl x N) and h (nl x 1)
%     E, f      equalities (ne x N, ne x 1)
%     lo, up    bounds on the scalar variables (nScalar entries each, +-Inf
%               for none; [] or absent: no bounds on that side)
%     floor, ceil  struct arrays with symIndex, skewIndex (from 1) and
%               Lsym, Lskew (floor) or Usym, Uskew (ceil), n x n each
%     builder   (ox_compile, optional) a problem that the builder solves in
%               another form than written (its dual, see OX_COMPILE)
%               carries the map back: ox_sdp returns x and info for the
%               problem as written, with info.form
%     names     (ox_compile) the builder's names of the variables and
%               LMIs: messages then name them ('lmi{2} (LMI "decay")',
%               'entry (2,1) of variable "X"')
%   Only layout, c and one inequality are required.
%
%   opts (all optional; [] keeps the default):
%     tol        1e-8   stop when relgap, pres and dres are all below it
%     gapTol, presTol, dresTol   the three separately (default tol)
%     reducedTol 1e-6   status 'inaccurate' when tol cannot be reached but
%                       the best point meets this
%     maxIter    100    iteration limit (a whole number; status 'limit')
%     step       0.99   fraction of the largest step to the boundary
%     verbose    false  a header (variables, constraints, block orders,
%                       method, tolerances), one line per iteration and a
%                       closing line (status, objectives, residuals,
%                       iterations, time); the command line oxsdp prints
%                       the same
%     method     'auto' 'auto', 'nt' (primal-dual, Nesterov-Todd scaling;
%                       'pd' is the same) or 'dual' (dual scaling)
%     x0         []     a start point: the x of an earlier solve of a nearby
%                       problem (N entries; see Warm start below)
%     dual0      []     its dual: the info of that solve (its fields Z, y,
%                       zlo, zup are read, each optional; others ignored)
%
%   x: the solution, the direction ('unbounded'), the best point met
%   ('inaccurate', 'stalled', 'limit'), zeros ('infeasible').
%   info:
%     status     'solved'      relgap, pres, dres below their tolerances
%                'inaccurate'  not reached, but the best point meets
%                              reducedTol (info.reason: what was missed)
%                'infeasible'  info.Z, info.y are a certificate, checked
%                              against the data: <A0, Z> - f'y = -1,
%                              A'(Z) + E'y = 0, Z >= 0
%                'unbounded'   x is a direction, checked against the data:
%                              c'x = -1, A(x) - A(0) >= 0, E x = 0
%                'stalled'     no progress (info.reason says why)
%                'limit'       maxIter iterations
%                never an error for a status
%     reason     '' or why the run ended as it did
%     primal, dual   c' x and the dual objective
%     gap        complementarity (all blocks, bounds included)
%     relgap     max(gap, |primal - dual|) / (1 + |primal| + |dual|)
%     pres       primal residual / (1 + norm of the constant terms and f)
%     dres       dual residual / (1 + norm(c))
%     iterations, time (seconds)
%     Z          cell: Z{b} the dual matrix of LMI block b, then one per
%                prob.floor and prob.ceil entry (2n x 2n), last the dual
%                vector of the LP rows
%     y          multipliers of E x = f;  zlo, zup: duals of the bounds
%     history    one row per iteration: iteration, primal, dual, gap,
%                relgap, pres, dres, tau, kappa, predictor step, step, time
%
%   Warm start: with x0 and dual0 the NT iterations start
%   from a point between the given one, pulled into the cones, and their
%   own start (99 to 1). On a sequence of nearby problems (a cost, a
%   constant term or a matrix of the model moved by small steps) that
%   saved two fifths to a half of the iterations; the start is used only
%   where it is clearly better than the solver's own, so a poor, far-off
%   or infeasible point costs nothing and no status or certificate
%   depends on it. The result meets the same tolerances as a cold solve.
%   x0 alone saved nothing on the sweeps measured: give dual0 as well.
%   Dual scaling (method 'dual', or 'auto' where it picks it) always
%   starts from its own point.
%
%   Errors: ox_sdp:<reason> for a problem struct that does not fit, before
%   any work (badProblem, missingField, badLayout, badCost, badLmi,
%   badConstTerm, badCounts, badFactors, badAt, badLp, badEquality,
%   badBounds, badFloor, noCone); ox_sdp:badOption for an option of the
%   wrong type or range, or an unknown one; ox_sdp:badStart for an x0 or
%   dual0 that does not fit the problem (size, order, NaN or Inf, complex),
%   naming the field; ox_sdp:outOfMemory, naming the
%   size, for a problem too large for the memory.
%
%   Example: the largest eigenvalue of M, min t subject to t I - M >= 0
%     M = [2 1 0; 1 3 1; 0 1 4];
%     [t, info] = ox_sdp(ox_sdpa(1, {sparse(M), speye(3)}, 3));
%     % info.status is 'solved', t is max(eig(M))
%
%   Example: a sweep of the cost over the unit disk, each solve started
%   from the one before (x1 F1 + x2 F2 - F0 >= 0 is x1^2 + x2^2 <= 1)
%     F = {-eye(2), [1 0; 0 -1], [0 1; 1 0]};
%     [x, info] = ox_sdp(ox_sdpa([1; 0], F, 2));
%     for t = 0.1:0.1:0.5
%       [x, info] = ox_sdp(ox_sdpa([cos(t); sin(t)], F, 2), ...
%                          struct('x0', x, 'dual0', info));
%     end
%     % x is -[cos(0.5); sin(0.5)], in 4 iterations where a cold solve takes 5
%
%   The method and its measured choices: docs/solver.md of the sources.
%
%   See also OX_SDPA, OX_READ_SDPA, OX_COMPILE, OXCORE.

  if nargin < 1
    error('ox_sdp:badProblem', 'ox_sdp: prob must be a scalar struct: [x, info] = ox_sdp(prob, opts).');
  end
  if nargin < 2 || isempty(opts)
    opts = struct();
  end
  if isstruct(prob) && isscalar(prob) && isfield(prob, 'type') && isequal(prob.type, 'ox_problem')
    error('ox_sdp:missingField', ['ox_sdp: prob.layout is missing: prob is a problem of the builder ' ...
          '(ox_problem), not yet compiled; solve ox_compile(P): [x, info] = ox_sdp(ox_compile(P))']);
  end
  names = [];
  if isstruct(prob) && isscalar(prob) && isfield(prob, 'names') && isstruct(prob.names)
    names = prob.names;
  end
  % A problem of ox_compile that was solved in another form than written
  % carries the map back to the user's variables (prob.builder).
  back = [];
  if isstruct(prob) && isscalar(prob) && isfield(prob, 'builder')
    back = prob.builder;
    prob = rmfield(prob, 'builder');
    if strcmp(back.form, 'dual') && isstruct(opts) && isfield(opts, 'verbose') && isscalar(opts.verbose) ...
       && logical(opts.verbose)
      fprintf(['ox_sdp: solving the dual of the builder''s problem (%d entries of primal-form variables ' ...
              'replaced by %d); the lines below are the dual''s: its primal column is minus the problem''s ' ...
              'dual value\n'], back.written, back.dual);
    end
  end
  try
    [x, info] = oxsdp(prob, opts);
  catch err
    % Octave puts the module's name before its text ("oxsdp: ox_sdp: ...").
    msg = regexprep(err.message, '^oxsdp: ', '');
    if ~isempty(names) && strcmp(err.identifier, 'ox_sdp:noCone')
      msg = [msg, ' Add one to the builder''s problem: an LMI (ox_lmi, ox_term) or a bound (ox_bound).'];
    end
    error(err.identifier, '%s', nameLmis(msg, names));
  end
  if nargout > 1 && ~isempty(names)
    info.reason = nameVariables(info.reason, names);
  end
  if ~isempty(back)
    [x, info] = ox_builder_back(back, x, info);
  end
end

function msg = nameLmis(msg, names)
% lmi{b} -> lmi{b} (LMI "name") where the compiled problem has the names.
  if isempty(names) || ~isfield(names, 'lmi')
    return;
  end
  [tok, parts] = regexp(msg, 'lmi\{(\d+)\}', 'tokens', 'split');
  out = parts{1};
  for k = 1:numel(tok)
    b = str2double(tok{k}{1});
    label = sprintf('lmi{%d}', b);
    if b >= 1 && b <= numel(names.lmi)
      label = sprintf('%s (LMI "%s")', label, names.lmi{b});
    end
    out = [out, label, parts{k + 1}];
  end
  msg = out;
end

function msg = nameVariables(msg, names)
% "variable 7" (a position in x, from 1) -> the builder variable's entry.
  if isempty(msg) || ~isfield(names, 'vars')
    return;
  end
  [tok, parts] = regexp(msg, 'variable (\d+)', 'tokens', 'split');
  out = parts{1};
  for k = 1:numel(tok)
    j = str2double(tok{k}{1});
    out = [out, describeEntry(names.vars, j), parts{k + 1}];
  end
  msg = out;
end

function s = describeEntry(vars, j)
% Position j of x (from 1) as 'X(2,1) of variable "X"', 'variable "t"'.
  s = sprintf('variable %d', j);
  for v = 1:numel(vars)
    e = j - vars(v).start;
    if e < 1 || e > vars(v).count
      continue;
    end
    n = vars(v).dims(1);
    switch vars(v).kind
      case {'symmetric', 'psd'}
        [r, c] = find(tril(true(n)));
      case 'skew'
        [r, c] = find(tril(true(n), -1));
      case 'rect'
        [r, c] = ind2sub(vars(v).dims, (1:vars(v).count)');
      otherwise
        r = (1:vars(v).count)';
        c = ones(size(r));
    end
    if vars(v).count == 1
      s = sprintf('variable "%s"', vars(v).name);
    elseif any(strcmp(vars(v).kind, {'symmetric', 'psd', 'skew', 'rect'}))
      s = sprintf('entry (%d,%d) of variable "%s"', r(e), c(e), vars(v).name);
    else
      s = sprintf('entry %d of variable "%s"', r(e), vars(v).name);
    end
    return;
  end
end

%!test
%! ## The largest eigenvalue of M as an SDP in SDPA form: minimise t
%! ## subject to t I - M >= 0.
%! M = [2 1 0; 1 3 1; 0 1 4];
%! [t, info] = ox_sdp (ox_sdpa (1, {sparse(M), speye(3)}, 3));
%! assert (info.status, "solved");
%! assert (t, max (eig (M)), 1e-7 * max (eig (M)));

%!test
%! ## A warm start from the solution of a nearby problem: the same answer,
%! ## in fewer iterations.
%! F = {-eye(2), [1 0; 0 -1], [0 1; 1 0]};
%! [x, info] = ox_sdp (ox_sdpa ([1; 0], F, 2));
%! p = ox_sdpa ([cos(0.1); sin(0.1)], F, 2);
%! [xc, ic] = ox_sdp (p);
%! [xw, iw] = ox_sdp (p, struct ("x0", x, "dual0", info));
%! assert (iw.status, "solved");
%! assert (iw.primal, -1, 1e-7);
%! assert (iw.iterations < ic.iterations);

%!error <opts.x0 is 3 x 1> ox_sdp (ox_sdpa (1, {sparse(1), speye(1)}, 1), struct ("x0", [1; 2; 3]))

%!error <unknown option 'tolerance'> ox_sdp (ox_sdpa (1, {sparse(1), speye(1)}, 1), struct ("tolerance", 1))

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
