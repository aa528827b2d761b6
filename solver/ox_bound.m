function P = ox_bound(P, var, varargin)
% OX_BOUND  Adds a bound on a variable of an LMI problem.
%
%   P = ox_bound(P, x, lo, up)            scalar variable:  lo < x < up
%   P = ox_bound(P, X, '>=', L)           symmetric X:      X >= L
%   P = ox_bound(P, X, '<=', U)           symmetric X:      X <= U
%   P = ox_bound(P, {X, Y}, '>=', L)      Hermitian X + iY >= L
%   P = ox_bound(P, {X, Y}, '<=', U)      Hermitian X + iY <= U
%   P = ox_bound(P, H, '>=', L)           Hermitian H (OX_VAR): H >= L, the
%                                         same as {X, Y} on its parts
%   P = ox_bound(..., 'name', NAME)       the bound gets a name, for OX_DUAL
%
%   Scalar bounds go to oxbox: lo and up have one entry per entry of x (or
%   one for all), -Inf / Inf where there is none, lo < up. Bounds given
%   twice on one variable combine: the tighter one holds, and the combined
%   bound keeps the one name given (two different names for the bounds of
%   one scalar variable are refused).
%   Hermitian bounds go to oxfloor (>=) and oxceil (<=): X is a symmetric
%   and Y a skew variable of the same order n, L or U a Hermitian n x n
%   matrix (real for a real bound). The problem struct holds the modules'
%   inputs: Lsym = real(L), Lskew = imag(L).' (the modules read the
%   imaginary part transposed), likewise Usym, Uskew.
%   A bound on a symmetric X alone becomes the LMI X - L >= 0 (U - X >= 0)
%   of order n, named NAME, or "X >= bound" ("X <= bound") without one
%   ("X >= bound 2", ... for a further unnamed bound of the same sense).
%   NAME is a valid identifier that no other constraint of P has.
%
%   Duals (OX_DUAL by NAME): a scalar bound gives a k x 2 matrix [zlo zup]
%   of the multipliers of x > lo and x < up (both >= 0; the optimal value
%   v changes as dv/dlo = zlo, dv/dup = -zup); a matrix bound its dual
%   matrix (n x n, or 2n x 2n for a Hermitian one).
%
%   Example: the largest eigenvalue t of M, held at 4 or above by a bound.
%     M = [2 1; 1 3];
%     P = ox_problem();
%     P = ox_var(P, 't', 'scalar');
%     P = ox_lmi(P, 'top', -M);               % t I - M >= 0
%     P = ox_term(P, 'top', 't', eye(2));
%     P = ox_bound(P, 't', 4, Inf, 'name', 'atLeast4');
%     P = ox_cost(P, 't');
%     [x, info] = ox_sdp(ox_compile(P));
%     z = ox_dual(P, x, info, 'atLeast4');   % [1 0]: t = 4, dv/dlo = 1
%
%   Errors: ox_bound:badProblem, ox_bound:unknownVar, ox_bound:badKind (a
%   bound the variable's kind does not take), ox_bound:badSize,
%   ox_bound:empty (lo >= up, NaN), ox_bound:notHermitian,
%   ox_bound:badSense, ox_bound:badName (NAME not an identifier),
%   ox_bound:duplicate (NAME in use, or a second name for one variable's
%   scalar bounds).
%
%   See also OX_VAR, OX_DUAL, OX_COMPILE, OXBOX, OXFLOOR, OXCEIL.
  ox_builder_check(P, [], 'ox_bound');
  [name, args] = ox_builder_name(P, varargin, 'ox_bound');
  if numel(args) ~= 2
    error('ox_bound:badSize', 'ox_bound: expected P, the variable, two more inputs and optionally ''name'', NAME');
  end
  [a, b] = deal(args{:});
  if iscell(var)
    if numel(var) ~= 2
      error('ox_bound:badKind', 'ox_bound: a Hermitian bound names {symmetric X, skew Y}');
    end
    [vs, X] = ox_builder_check(P, var{1}, 'ox_bound');
    [vk, Y] = ox_builder_check(P, var{2}, 'ox_bound');
    if ~strcmp(X.kind, 'symmetric') || ~strcmp(Y.kind, 'skew')
      error('ox_bound:badKind', ['ox_bound: {%s, %s}: a Hermitian bound names a symmetric X and a skew Y ' ...
            '(these are %s and %s); for a Hermitian variable H give ''H'' alone'], X.name, Y.name, X.kind, Y.kind);
    end
    if X.dims ~= Y.dims
      error('ox_bound:badSize', 'ox_bound: {%s, %s}: orders %d and %d differ', X.name, Y.name, X.dims, Y.dims);
    end
    H = boundMatrix(a, b, X.dims, sprintf('{%s, %s}', X.name, Y.name));
    P.herm(end + 1) = struct('sym', vs, 'skew', vk, 'side', a, 'value', H, 'name', name);
    return;
  end
  [v, info] = ox_builder_check(P, var, 'ox_bound');
  switch info.kind
    case 'scalar'
      k = info.dims;
      lo = expand(a, k, info.name);
      up = expand(b, k, info.name);
      if any(isnan(lo) | isnan(up)) || any(lo >= up) || any(lo == Inf) || any(up == -Inf)
        error('ox_bound:empty', 'ox_bound: "%s": the bounds leave no interior (lo < up needed)', info.name);
      end
      old = find([P.bounds.var] == v, 1);
      if isempty(old)
        P.bounds(end + 1) = struct('var', v, 'lo', lo, 'up', up, 'name', name);
      else
        if ~isempty(name) && ~isempty(P.bounds(old).name)
          error('ox_bound:duplicate', ['ox_bound: "%s": its bounds are named "%s" already; the bounds of ' ...
                'one scalar variable combine into one constraint with one name'], info.name, P.bounds(old).name);
        end
        if ~isempty(name)
          P.bounds(old).name = name;
        end
        lo = max(lo, P.bounds(old).lo);
        up = min(up, P.bounds(old).up);
        if any(lo >= up)
          error('ox_bound:empty', 'ox_bound: "%s": the bounds together leave no interior', info.name);
        end
        P.bounds(old).lo = lo;
        P.bounds(old).up = up;
      end
    case 'symmetric'
      n = info.dims;
      M = boundMatrix(a, b, n, info.name);
      if ~isreal(M)
        error('ox_bound:notHermitian', 'ox_bound: "%s": a bound of a symmetric variable is real symmetric', info.name);
      end
      if isempty(name)
        name = autoName(P, sprintf('%s %s bound', info.name, a));
      end
      if strcmp(a, '>=')
        P = ox_lmi(P, name, -M);
        P = ox_term(P, name, info.name, eye(n));
      else
        P = ox_lmi(P, name, M);
        P = ox_term(P, name, ['-' info.name], eye(n));
      end
    case 'hermitian'
      % The same bound on its parts, the pair {X, Y} of H = X + iY.
      named = {};
      if ~isempty(name)
        named = {'name', name};
      end
      P = ox_bound(P, {[info.name '.re'], [info.name '.im']}, a, b, named{:});
    case 'psd'
      error('ox_bound:badKind', ['ox_bound: "%s": a ''psd'' variable is X >= 0 already and takes no other ' ...
            'bound; declare it ''symmetric'' to bound it by a matrix (ox_bound(P, ''%s'', ''>='', L))'], ...
            info.name, info.name);
    otherwise
      error('ox_bound:badKind', ['ox_bound: "%s": a %s variable takes no bound here (bounds: scalar lo, up; ' ...
            'symmetric or Hermitian ''>='', ''<='' a matrix); write it as an LMI with ox_lmi and ox_term'], ...
            info.name, info.kind);
  end
end

function name = autoName(P, base)
% The name of an unnamed matrix bound: base, then "base 2", "base 3", ...
% when X has several bounds of one sense (or an LMI took the name).
  names = ox_builder_constraint_names(P);
  name = base;
  k = 1;
  while any(strcmp(names, name))
    k = k + 1;
    name = sprintf('%s %d', base, k);
  end
end

function v = expand(a, k, name)
  if ~isnumeric(a) || ~isreal(a) || ~(isscalar(a) || numel(a) == k)
    error('ox_bound:badSize', 'ox_bound: "%s": lo and up need 1 or %d real entries', name, k);
  end
  v = double(a(:)) .* ones(k, 1);
end

function M = boundMatrix(sense, M, n, name)
  if ~ischar(sense) || ~any(strcmp(sense, {'>=', '<='}))
    error('ox_bound:badSense', 'ox_bound: %s: a matrix bound is ''>='' or ''<=''', name);
  end
  if ~isnumeric(M) || ~isequal(size(M), [n n]) || ~all(isfinite(M(:)))
    error('ox_bound:badSize', 'ox_bound: %s: the bound must be a finite %d x %d matrix', name, n, n);
  end
  M = full(double(M));
  if norm(M - M', 1) > 1e-12 * max(1, norm(M, 1))
    error('ox_bound:notHermitian', 'ox_bound: %s: the bound is not Hermitian; give a matrix with M'' = M', name);
  end
  M = (M + M') / 2;
end
