function prob = ox_compile(P, form)
% OX_COMPILE  The solver's problem struct of an LMI problem of the builder.
%
%   prob = ox_compile(P)
%   prob = ox_compile(P, form)     form 'auto' (the default), 'written' or 'dual'
%
%   Packs the variables of P (OX_VAR) into one vector x in the modules'
%   order: the symmetric blocks (lower triangle with the diagonal, column
%   by column), the skew blocks (strictly lower triangle), the rectangular
%   blocks (column-major), the scalar entries; each kind in the order of
%   declaration. prob holds:
%     layout       the modules' layout vector
%     c            the cost (OX_COST) on x: minimise c' * x
%     lmi          one struct per LMI (OX_LMI, in the order of declaration,
%                  then the symmetric bounds of OX_BOUND) with oxcore's inputs
%                  1-5, 7-9, 11-13, 15-17, 19-21 under their names (see HELP
%                  OXCORE); an LMI with sense '<=' is negated, so every LMI
%                  is constTerm + terms(x) >= 0
%     lp           an empty diagonal block (G = sparse(0, N), h = zeros(0, 1))
%     E, f         the equalities (OX_EQUAL): E * x = f, E sparse
%     lo, up       the scalar bounds (OX_BOUND), -Inf / Inf where none
%     floor, ceil  the Hermitian bounds (OX_BOUND), the inputs of oxfloor
%                  and oxceil: symIndex, skewIndex, Lsym, Lskew (Usym, Uskew)
%     name         ''
%     names        the builder's names, for messages (see OX_SDP): vars
%                  (struct array: name, kind, dims, start from 0 in x,
%                  count), lmi (one name per prob.lmi block)
%   See the solver's problem struct in OX_SDP. Terms of one block keep the
%   order of the OX_TERM calls. OX_VALUE reads a solution back by name.
%
%   Primal-form matrix variables: a 'psd' variable (OX_VAR), a
%   symmetric X that appears in one LMI only, X >= 0 written alone (zero
%   constant, the one term X with factor eye(n)), and a Hermitian H whose
%   one constraint is H >= 0 (the bound OX_BOUND(P, 'H', '>=', zeros(n)),
%   also on a pair {X, Y}, or a complex LMI of the one term H with factor
%   eye(n) and zero constant), each otherwise only in equalities and the
%   cost, may be solved through the dual of the problem: an LMI in the
%   equality multipliers whose dual matrix is X (for H the complex
%   Hermitian LMI C - sum_j y_j A_j >= 0 in its real form of order 2n,
%   whose dual matrix gives H), so that the Newton system grows with the
%   number of equalities instead of n(n+1)/2 per variable (n^2 for H). The other LMIs then become matrix variables Z_b
%   of the dual (d(d+1)/2 entries each) and each finite scalar bound a
%   scalar. form 'auto' solves the dual when what it adds is smaller:
%   sum of d(d+1)/2 over the other LMIs plus the finite bounds, against
%   sum of n(n+1)/2 over the primal-form variables; 'written' solves the
%   problem as written (a 'psd' variable gets its LMI X >= 0), 'dual' the
%   dual whenever it can be formed (not with Hermitian bounds other than
%   the H >= 0 of primal-form H).
%   Then prob is the dual and prob.builder tells OX_SDP how to map its
%   solution back: x, info.Z, info.y, zlo, zup, the status ('infeasible'
%   and 'unbounded' keep their meaning for P), the objective values and
%   the residuals come back as for P written, so that OX_VALUE and OX_DUAL
%   work unchanged (OX_VALUE gives H complex, OX_DUAL the dual of H >= 0
%   as for P written); info.form says 'dual' (or 'written' when 'psd'
%   variables were solved as written), info.Zpsd holds the dual matrices
%   of the 'psd' variables' X >= 0. The iteration lines that OX_SDP prints
%   are those of the problem solved. See docs/builder.md of the sources.
%
%   Example: the smallest t with t I >= M, compiled and solved.
%     M = [2 1; 1 2];
%     P = ox_var(ox_problem(), 't', 'scalar');
%     P = ox_lmi(P, 'above', -M);
%     P = ox_term(P, 'above', 't', eye(2));
%     P = ox_cost(P, 't', 1);
%     prob = ox_compile(P);               % prob.layout = [0 0 0 1]
%     [x, info] = ox_sdp(prob);           % x = 3 = max(eig(M))
%
%   Example: max-cut of a 4-cycle in primal form, maximise <C, X> over
%   X >= 0 with diag(X) = 1 (value 4):
%     n = 4;  A = toeplitz([0 1 0 1]);  C = (diag(sum(A)) - A) / 4;
%     P = ox_var(ox_problem(), 'X', 'psd', n);
%     P = ox_equal(P, 'X', 'diag', 1);
%     P = ox_cost(P, 'X', -C);
%     [x, info] = ox_sdp(ox_compile(P));   % info.form is 'dual'
%     X = ox_value(P, x, 'X');             % -info.primal is 4
%
%   Example: the smallest eigenvalue of a Hermitian M, min trace(M H)
%   over H >= 0 with trace(H) = 1, through the dual (one multiplier):
%     M = [2 1i; -1i 2];
%     P = ox_var(ox_problem(), 'H', 'hermitian', 2);
%     P = ox_bound(P, 'H', '>=', zeros(2), 'name', 'pos');
%     P = ox_equal(P, 'H', 'trace', 1);
%     P = ox_cost(P, 'H', M);
%     [x, info] = ox_sdp(ox_compile(P));   % info.form is 'dual'
%     H = ox_value(P, x, 'H');             % [1 -1i; 1i 1] / 2, value 1
%
%   Errors: ox_compile:badProblem, ox_compile:empty (no variables),
%   ox_compile:badForm (form not 'auto', 'written' or 'dual'; 'dual' for a
%   problem without primal-form variables or with Hermitian bounds other
%   than the H >= 0 of primal-form H).
%
%   See also OX_PROBLEM, OX_VALUE, OX_SDP, OXCORE.
  ox_builder_check(P, [], 'ox_compile');
  if isempty(P.vars)
    error('ox_compile:empty', 'ox_compile: the problem has no variables');
  end
  if nargin < 2
    form = 'auto';
  end
  if ~ischar(form) || ~any(strcmp(form, {'auto', 'written', 'dual'}))
    error('ox_compile:badForm', 'ox_compile: form must be ''auto'', ''written'' or ''dual''');
  end
  lay = ox_builder_layout(P);
  checkReferences(P, lay);
  N = lay.N;
  prob.layout = lay.layout;

  c = zeros(N, 1);
  for t = 1:numel(P.cost)
    v = P.cost(t).var;
    c(lay.start(v) + (1:lay.count(v))) = c(lay.start(v) + (1:lay.count(v))) + P.cost(t).coef;
  end
  prob.c = c;

  prob.lmi = cell(1, numel(P.lmis));
  for b = 1:numel(P.lmis)
    prob.lmi{b} = compileLmi(P, lay, P.lmis(b));
  end
  prob.lp = struct('G', sparse(0, N), 'h', zeros(0, 1));

  % The nonzeros of each equality, joined once at the end: growing one
  % vector row after row would copy it every time, quadratic in the rows.
  ne = numel(P.equal);
  pieces = cell(3, ne);
  for r = 1:ne
    cols = zeros(0, 1); vals = zeros(0, 1);
    for t = 1:numel(P.equal(r).vars)
      [k, ~, a] = find(P.equal(r).coefs{t}(:));
      cols = [cols; lay.start(P.equal(r).vars(t)) + k];
      vals = [vals; full(a)];
    end
    pieces(:, r) = {r * ones(numel(cols), 1); cols; vals};
  end
  prob.E = sparse(vertcat(zeros(0, 1), pieces{1, :}), vertcat(zeros(0, 1), pieces{2, :}), ...
                  vertcat(zeros(0, 1), pieces{3, :}), ne, N);
  prob.f = reshape([P.equal.rhs], [], 1);

  lo = -Inf(lay.nScalar, 1);
  up = Inf(lay.nScalar, 1);
  for t = 1:numel(P.bounds)
    v = P.bounds(t).var;
    at = lay.block(v) - 1 + (1:P.vars(v).dims);
    lo(at) = P.bounds(t).lo;
    up(at) = P.bounds(t).up;
  end
  prob.lo = lo;
  prob.up = up;

  prob.floor = struct('symIndex', {}, 'skewIndex', {}, 'Lsym', {}, 'Lskew', {});
  prob.ceil = struct('symIndex', {}, 'skewIndex', {}, 'Usym', {}, 'Uskew', {});
  for t = 1:numel(P.herm)
    h = P.herm(t);
    re = real(h.value);
    im = imag(h.value).';
    if strcmp(h.side, '>=')
      prob.floor(end + 1) = struct('symIndex', lay.block(h.sym), 'skewIndex', lay.block(h.skew), ...
                                   'Lsym', re, 'Lskew', im);
    else
      prob.ceil(end + 1) = struct('symIndex', lay.block(h.sym), 'skewIndex', lay.block(h.skew), ...
                                  'Usym', re, 'Uskew', im);
    end
  end
  prob.name = '';

  pf = ox_builder_primal(P, lay);
  if strcmp(form, 'dual') && ~pf.canDual
    error('ox_compile:badForm', ['ox_compile: the dual needs a primal-form variable (''psd'', or a symmetric ' ...
          'X or Hermitian H in equalities, the cost and its own X >= 0 or H >= 0 only) and no Hermitian bound ' ...
          'other than such an H >= 0']);
  end
  if pf.canDual && (strcmp(form, 'dual') || (strcmp(form, 'auto') && pf.dual < pf.written))
    prob = ox_builder_dualise(P, lay, prob, pf);
    return;
  end
  % As written: each 'psd' variable gets its LMI X >= 0 after P's LMIs.
  psd = find(strcmp({P.vars.kind}, 'psd'));
  for v = psd
    n = P.vars(v).dims;
    term = struct('var', v, 'sign', 1, 'form', 'plus', 'index', 0, 'F', eye(n), 'G', []);
    L = struct('name', P.vars(v).name, 'const', zeros(n), 'sense', '>=', 'terms', term);
    prob.lmi{end + 1} = compileLmi(P, lay, L);
  end
  prob.names = ox_builder_names(P, lay);
  prob.names.lmi = [prob.names.lmi, {P.vars(psd).name}];
  if ~isempty(psd)
    prob.builder = struct('form', 'written', 'nLmi', numel(P.lmis), 'nPsd', numel(psd));
  end
end

function checkReferences(P, lay)
% Every variable that a term, the cost, an equality or a bound refers to
% exists in P with the size its coefficients were made for. The builder
% functions keep this; a P changed by hand, or with entries taken from
% another problem, may not.
  nv = numel(P.vars);
  kinds = {'symmetric', 'psd', 'skew', 'rect', 'scalar', 'hermitian'};
  for v = 1:nv
    if ~ischar(P.vars(v).kind) || ~any(strcmp(P.vars(v).kind, kinds))
      changed(sprintf('variable %d has no kind of ox_var', v));
    end
  end
  fits = @(v, cnt) isnumeric(v) && isscalar(v) && v >= 1 && v <= nv && v == fix(v) && lay.count(v) == cnt;
  for b = 1:numel(P.lmis)
    for t = 1:numel(P.lmis(b).terms)
      v = P.lmis(b).terms(t).var;
      if ~(isnumeric(v) && isscalar(v) && v >= 1 && v <= nv && v == fix(v))
        changed(sprintf('a term of LMI "%s" refers to variable %s, and P has %d', P.lmis(b).name, num2str(v), nv));
      end
    end
  end
  for t = 1:numel(P.cost)
    v = P.cost(t).var;
    if ~fits(v, numel(P.cost(t).coef))
      changed(sprintf('cost term %d refers to variable %s with %d coefficients', t, num2str(v), ...
                      numel(P.cost(t).coef)));
    end
  end
  for r = 1:numel(P.equal)
    e = P.equal(r);
    good = iscell(e.coefs) && numel(e.coefs) == numel(e.vars);
    for t = 1:numel(e.vars) * good
      good = fits(e.vars(t), numel(e.coefs{t}));
      if ~good
        break;
      end
    end
    if ~good
      label = sprintf('equality row %d', r);
      if isfield(e, 'name') && ~isempty(e.name)
        label = sprintf('%s ("%s")', label, e.name);
      end
      changed(sprintf('%s refers to variables %s that do not fit its coefficients', label, mat2str(e.vars)));
    end
  end
  for t = 1:numel(P.bounds)
    v = P.bounds(t).var;
    if ~fits(v, numel(P.bounds(t).lo)) || ~strcmp(P.vars(v).kind, 'scalar') || numel(P.bounds(t).up) ~= lay.count(v)
      changed(sprintf('scalar bound %d refers to variable %s', t, num2str(v)));
    end
  end
  for t = 1:numel(P.herm)
    h = P.herm(t);
    n = size(h.value, 1);
    if ~fits(h.sym, n * (n + 1) / 2) || ~fits(h.skew, n * (n - 1) / 2) || ~strcmp(P.vars(h.sym).kind, 'symmetric') ...
       || ~strcmp(P.vars(h.skew).kind, 'skew')
      changed(sprintf('Hermitian bound %d refers to variables %s', t, mat2str([h.sym, h.skew])));
    end
  end
end

function changed(what)
  error('ox_compile:badProblem', ['ox_compile: %s: P was changed outside the builder functions or mixes ' ...
        'entries of another problem; build it with ox_var, ox_lmi, ox_term, ox_cost, ox_equal and ox_bound'], what);
end

function s = compileLmi(P, lay, L)
% oxcore's term inputs of one LMI. sense '<=' negates every term and the
% constant: a plus term becomes a minus term, a pair's F changes sign, a
% scalar's added and subtracted columns swap.
  d = size(L.const, 1);
  lsign = 1;
  if strcmp(L.sense, '<=')
    lsign = -1;
  end
  nSym = lay.layout(1); nSkew = lay.layout(2); nRect = lay.layout(3); nScalar = lay.layout(4);
  symPlus = cell(1, nSym); symMinus = cell(1, nSym); symLeft = cell(1, nSym); symRight = cell(1, nSym);
  skewLeft = cell(1, nSkew); skewRight = cell(1, nSkew);
  rectLeft = cell(1, nRect); rectRight = cell(1, nRect);
  scPlus = cell(1, nScalar); scMinus = cell(1, nScalar);
  symCounts = zeros(nSym, 3); skewCounts = zeros(nSkew, 1); rectCounts = zeros(nRect, 1);
  scalarCounts = zeros(nScalar, 2);
  for t = 1:numel(L.terms)
    term = L.terms(t);
    sg = lsign * term.sign;
    var = P.vars(term.var);
    i = lay.block(term.var);
    switch var.kind
      case {'symmetric', 'psd'}
        if strcmp(term.form, 'plus') && sg > 0
          symPlus{i} = [symPlus{i}; term.F];
          symCounts(i, 1) = symCounts(i, 1) + 1;
        elseif strcmp(term.form, 'plus')
          symMinus{i} = [symMinus{i}; term.F];
          symCounts(i, 2) = symCounts(i, 2) + 1;
        else
          symLeft{i} = [symLeft{i}; sg * term.F];
          symRight{i} = [symRight{i}; term.G];
          symCounts(i, 3) = symCounts(i, 3) + 1;
        end
      case 'skew'
        skewLeft{i} = [skewLeft{i}; sg * term.F];
        skewRight{i} = [skewRight{i}; term.G];
        skewCounts(i) = skewCounts(i) + 1;
      case 'rect'
        rectLeft{i} = [rectLeft{i}; sg * term.F];
        rectRight{i} = [rectRight{i}; term.G];
        rectCounts(i) = rectCounts(i) + 1;
      case 'scalar'
        e = i + term.index - 1;
        U = term.F; W = term.G;
        if sg < 0
          [U, W] = deal(W, U);
        end
        scPlus{e} = [scPlus{e}, U];
        scMinus{e} = [scMinus{e}, W];
        scalarCounts(e, :) = scalarCounts(e, :) + [size(U, 2), size(W, 2)];
    end
  end
  s.symCounts = symCounts;
  s.symPlusFactors = stackRows(symPlus, d);
  s.symMinusFactors = stackRows(symMinus, d);
  s.symPairLeft = stackRows(symLeft, d);
  s.symPairRight = stackRows(symRight, d);
  s.skewCounts = skewCounts;
  s.skewPairLeft = stackRows(skewLeft, d);
  s.skewPairRight = stackRows(skewRight, d);
  s.rectCounts = rectCounts;
  s.rectPairLeft = stackRows(rectLeft, d);
  s.rectPairRight = stackRows(rectRight, d);
  s.scalarCounts = scalarCounts;
  s.scalarPlusColumns = stackCols(scPlus, d);
  s.scalarMinusColumns = stackCols(scMinus, d);
  s.scalarColumns = [s.scalarPlusColumns, s.scalarMinusColumns];
  s.scalarColumnsT = s.scalarColumns';
  s.constTerm = lsign * L.const;
end

function M = stackRows(parts, d)
  M = zeros(0, d);
  for k = 1:numel(parts)
    M = [M; parts{k}];
  end
end

function M = stackCols(parts, d)
  M = zeros(d, 0);
  for k = 1:numel(parts)
    M = [M, parts{k}];
  end
end
