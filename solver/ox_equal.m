function P = ox_equal(P, varargin)
% OX_EQUAL  Adds linear equalities to an LMI problem.
%
%   P = ox_equal(P, var1, C1, var2, C2, ..., f)   <C1, V1> + <C2, V2> + ... = f
%   P = ox_equal(P, var, 'diag', b)               diag(V) = b
%   P = ox_equal(P, var, 'trace', t)              trace(V) = t
%   P = ox_equal(P, var, 'trace', M, t)           trace(M * V) = t
%   P = ox_equal(P, var, 'rows', A, b)            A * v = b, v the packed V
%   P = ox_equal(..., 'name', NAME)
%
%   One call is a sum of terms, one per variable, equal to the right-hand
%   side f. A term is the variable's name and its coefficient:
%     C            <C, V> = sum(sum(C .* V)) as in OX_COST: C of the size
%                  of V, a vector of k entries for a scalar variable of k,
%                  real(trace(C' * H)) for a Hermitian H (C complex)   1 row
%     'trace'      trace(V) (V square)                                1 row
%     'trace', M   trace(M * V), M of the size of V' (M Hermitian for a
%                  Hermitian V, so that the trace is real)            1 row
%     'diag'       diag(V): symmetric, Hermitian (its real diagonal)
%                  and rect variables                       n (min(p, q)) rows
%     'rows', A    A * v, A with m rows and one column per packed entry
%                  of V                                               m rows
%   The terms of one call have the same number of rows m, and f has m
%   entries or one for all: the call adds m scalar equalities, in order,
%   as rows of E x = f in OX_COMPILE. Terms of other variables can join a
%   multi-row term ('X', 'diag', 't', 'rows', -ones(n, 1), 0 is
%   diag(X) = t for a scalar t); each variable appears once per call.
%   The packed entries v of a variable, the order of x (OX_COMPILE):
%     symmetric   X(tril(true(n)))                        n(n+1)/2
%     skew        Z(tril(true(n), -1))                    n(n-1)/2
%     rect        R(:)                                    p q
%     scalar      x                                       k
%     hermitian   [Hr(tril(true(n))); Hi(tril(true(n), -1))],
%                 Hr = real(H), Hi = imag(H)              n^2
%
%   A trailing 'name', NAME names the equality: NAME is a valid identifier
%   that no other constraint of P has (LMIs and bounds included). The name
%   stands for all m rows of the call; their multipliers are the entries
%   of info.y (OX_SDP) at those rows.
%
%   Example: trace(X) = 1 and X(1,1) = t.
%     n = 3;  E11 = zeros(n);  E11(1, 1) = 1;
%     P = ox_var(ox_problem(), 'X', 'symmetric', n);
%     P = ox_var(P, 't', 'scalar');
%     P = ox_equal(P, 'X', eye(n), 1);         % trace(X) = 1
%     P = ox_equal(P, 'X', E11, 't', -1, 0);   % X(1,1) = t
%
%   Example: diag(X) = 1 (named), trace(X) = 3, X(1,2) = t, X(1,1) = X(3,3):
%     P = ox_var(ox_problem(), 'X', 'symmetric', 3);
%     P = ox_var(P, 't', 'scalar');
%     P = ox_equal(P, 'X', 'diag', 1, 'name', 'unitDiag');
%     P = ox_equal(P, 'X', 'trace', 3);
%     E12 = [0 1 0; 0 0 0; 0 0 0];
%     P = ox_equal(P, 'X', E12, 't', -1, 0);
%     P = ox_equal(P, 'X', 'rows', [1 0 0 0 0 -1], 0);
%
%   Errors: ox_equal:badProblem, ox_equal:unknownVar, ox_equal:badSize (a
%   coefficient, A or f of the wrong size, not real or not finite; terms
%   with different row counts), ox_equal:badInput (no variable, a
%   variable without a coefficient or named twice, f not finite and real,
%   an unknown form), ox_equal:badForm (a form the variable's kind does
%   not take), ox_equal:notHermitian (trace(M * H) with M not Hermitian),
%   ox_equal:badName, ox_equal:duplicate (the name).
%
%   See also OX_COST, OX_COMPILE, OX_SDP.
  ox_builder_check(P, [], 'ox_equal');
  [name, args] = ox_builder_name(P, varargin, 'ox_equal');
  where = 'ox_equal';
  if ~isempty(name)
    where = sprintf('ox_equal: "%s"', name);
  end
  if numel(args) < 3
    error('ox_equal:badInput', '%s: expected terms (a variable and its coefficient) and the right-hand side f', ...
          where);
  end
  f = args{end};
  args = args(1:end - 1);

  vars = zeros(1, 0);       % per block of x: the number in P.vars
  mats = {};                % per block: m x (its packed entries)
  seen = zeros(1, 0);       % the variables named
  m = [];
  t = 1;
  while t <= numel(args)
    if ~ischar(args{t}) || isempty(args{t})
      error('ox_equal:unknownVar', '%s: term %d: a variable is named by a non-empty character vector', where, ...
            numel(seen) + 1);
    end
    [v, info] = ox_builder_check(P, args{t}, 'ox_equal');
    if any(seen == v)
      error('ox_equal:badInput', '%s: variable "%s" named twice; give each variable one term', where, info.name);
    end
    seen(end + 1) = v;
    if t + 1 > numel(args)
      error('ox_equal:badInput', '%s: variable "%s" has no coefficient before f', where, info.name);
    end
    form = args{t + 1};
    matrixNext = t + 2 <= numel(args) && isnumeric(args{t + 2});
    if ~ischar(form)
      [tv, tm] = coefTerm(P, v, form, where);
      t = t + 2;
    else
      switch form
        case 'diag'
          [tv, tm] = diagTerm(P, v, false, where);
          t = t + 2;
        case 'trace'
          if ~matrixNext
            [tv, tm] = diagTerm(P, v, true, where);
            t = t + 2;
          else
            [tv, tm] = traceTerm(P, v, args{t + 2}, where);
            t = t + 3;
          end
        case 'rows'
          if ~matrixNext
            error('ox_equal:badInput', '%s: ''rows'' of "%s" needs its matrix A before f', where, info.name);
          end
          [tv, tm] = rowsTerm(P, v, args{t + 2}, where);
          t = t + 3;
        otherwise
          error('ox_equal:badInput', ['%s: "%s" after variable "%s" is no form; give a coefficient matrix, ' ...
                                      '''diag'', ''trace'' or ''rows'''], where, form, info.name);
      end
    end
    if isempty(m)
      m = size(tm{1}, 1);
    elseif size(tm{1}, 1) ~= m
      error('ox_equal:badSize', '%s: the term of "%s" has %d rows, the terms before it %d', where, info.name, ...
            size(tm{1}, 1), m);
    end
    vars = [vars, tv];
    mats = [mats, tm];
  end

  if ~isnumeric(f) || ~isreal(f) || ~all(isfinite(f(:)))
    error('ox_equal:badInput', '%s: f must be finite and real', where);
  end
  if ~(isscalar(f) || numel(f) == m)
    error('ox_equal:badSize', '%s: f has %d entries for %d rows; give one per row, or one for all', where, ...
          numel(f), m);
  end
  f = full(double(f(:))) .* ones(m, 1);
  if m == 0
    return;
  end
  % One entry of P.equal per row, all under the call's name.
  coefs = cell(1, m);
  for p = 1:numel(mats)
    mats{p} = mats{p}.';
  end
  for r = 1:m
    coefs{r} = cell(1, numel(mats));
    for p = 1:numel(mats)
      coefs{r}{p} = mats{p}(:, r);
    end
  end
  rows = struct('vars', repmat({vars}, 1, m), 'coefs', coefs, 'rhs', num2cell(f'), 'name', name);
  P.equal = [P.equal, rows];
end

function [vars, mats] = coefTerm(P, v, C, where)
% <C, V>: one row.
  [vars, cols] = ox_builder_linear(P, v, C, 'ox_equal', sprintf('the coefficient (%s)', where));
  mats = cellfun(@(a) a.', cols, 'UniformOutput', false);
end

function [vars, mats] = diagTerm(P, v, summed, where)
% diag(V) (n rows), or trace(V) (summed: one row), as a map on the packed V.
  var = P.vars(v);
  what = 'diag';
  if summed
    what = 'trace';
  end
  vars = v;
  switch var.kind
    case {'symmetric', 'psd', 'hermitian'}
      n = var.dims;
      if strcmp(var.kind, 'hermitian')
        vars = ox_builder_parts(P, v);   % the diagonal is the real part's
      end
      cnt = n * (n + 1) / 2;
      % X(j,j) sits after the columns 1..j-1 of the lower triangle.
      j = (1:n)';
      pos = (j - 1) * n - (j - 1) .* (j - 2) / 2 + 1;
    case 'rect'
      p = var.dims(1);
      q = var.dims(2);
      if summed && p ~= q
        error('ox_equal:badForm', '%s: trace of the %d x %d variable "%s": it is not square', where, p, q, var.name);
      end
      n = min(p, q);
      cnt = p * q;
      pos = (0:n - 1)' * p + (1:n)';
    otherwise
      error('ox_equal:badForm', ['%s: ''%s'' of the %s variable "%s": it takes a symmetric, Hermitian or ' ...
                                 'rect variable (a skew diagonal is zero; for a scalar use ''rows'')'], where, what, ...
            var.kind, var.name);
  end
  A = sparse((1:n)', pos, 1, n, cnt);
  if summed
    A = sum(A, 1);
  end
  mats = {A};
end

function [vars, mats] = traceTerm(P, v, M, where)
% trace(M * V) = <M.', V> for a real V; real(trace(M * H)) = <M', H>.
  var = P.vars(v);
  dims = var.dims;
  switch var.kind
    case 'rect'
      want = [dims(2) dims(1)];
    case 'scalar'
      want = [1 dims];
    otherwise
      want = [dims dims];
  end
  if ~isnumeric(M) || ~isequal(size(M), want) || ~all(isfinite(M(:)))
    error('ox_equal:badSize', '%s: the trace matrix M of "%s" must be finite and %d x %d', where, var.name, ...
          want(1), want(2));
  end
  M = full(double(M));
  if strcmp(var.kind, 'hermitian')
    if norm(M - M', 1) > 1e-12 * max(1, norm(M, 1))
      error('ox_equal:notHermitian', ['%s: trace(M * %s) is complex for a Hermitian %s unless M is Hermitian; ' ...
                                      'give a Hermitian M or a coefficient C (real(trace(C'' * H)))'], where, ...
            var.name, var.name);
    end
    C = M';
  else
    if ~isreal(M)
      error('ox_equal:badSize', '%s: the trace matrix M of the real variable "%s" must be real', where, var.name);
    end
    C = M.';
  end
  [vars, mats] = coefTerm(P, v, C, where);
end

function [vars, mats] = rowsTerm(P, v, A, where)
% A * v on the packed entries; a Hermitian variable's columns split onto
% its parts.
  var = P.vars(v);
  if strcmp(var.kind, 'hermitian')
    [vs, vk] = ox_builder_parts(P, v);
    vars = [vs, vk];
    n = var.dims;
    split = n * (n + 1) / 2;
    cnt = n * n;
  else
    vars = v;
    lay = ox_builder_layout(P);
    cnt = lay.count(v);
    split = cnt;
  end
  if ~isnumeric(A) || ~isreal(A) || ndims(A) ~= 2 || size(A, 2) ~= cnt || ~all(isfinite(nonzeros(A)))
    error('ox_equal:badSize', ['%s: A of "%s" must be real, finite and have %d columns, one per packed entry ' ...
                               '(it is %s)'], where, var.name, cnt, mat2str(size(A)));
  end
  A = double(A);
  if numel(vars) == 2
    mats = {A(:, 1:split), A(:, split + 1:end)};
  else
    mats = {A};
  end
end
