function prob = ox_compile(P)
% OX_COMPILE  The solver's problem struct of an LMI problem of the builder.
%
%   prob = ox_compile(P)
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
%   Example: the smallest t with t I >= M, compiled and solved.
%     M = [2 1; 1 2];
%     P = ox_var(ox_problem(), 't', 'scalar');
%     P = ox_lmi(P, 'above', -M);
%     P = ox_term(P, 'above', 't', eye(2));
%     P = ox_cost(P, 't', 1);
%     prob = ox_compile(P);               % prob.layout = [0 0 0 1]
%     [x, info] = ox_sdp(prob);           % x = 3 = max(eig(M))
%
%   Errors: ox_compile:badProblem, ox_compile:empty (no variables).
%
%   See also OX_PROBLEM, OX_VALUE, OX_SDP, OXCORE.
  ox_builder_check(P, [], 'ox_compile');
  if isempty(P.vars)
    error('ox_compile:empty', 'ox_compile: the problem has no variables');
  end
  lay = ox_builder_layout(P);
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

  ne = numel(P.equal);
  rows = []; cols = []; vals = [];
  for r = 1:ne
    for t = 1:numel(P.equal(r).vars)
      v = P.equal(r).vars(t);
      a = P.equal(r).coefs{t};
      rows = [rows; r * ones(numel(a), 1)];
      cols = [cols; lay.start(v) + (1:numel(a))'];
      vals = [vals; a];
    end
  end
  prob.E = sparse(rows, cols, vals, ne, N);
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
  prob.names = ox_builder_names(P, lay);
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
      case 'symmetric'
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
