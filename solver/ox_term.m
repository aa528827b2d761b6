function P = ox_term(P, lmi, var, F, G)
% OX_TERM  Adds a term of a variable to an LMI of the builder.
%
%   P = ox_term(P, lmi, var, F)        symmetric X:  + F'XF
%   P = ox_term(P, lmi, var, F, G)     symmetric X:  + F'XG + G'XF
%                                      skew Z:       + F'ZG + G'Z'F
%                                      rect R:       + F'RG + G'R'F
%   P = ox_term(P, lmi, var, U)        scalar x:     + x UU'
%   P = ox_term(P, lmi, var, U, W)     scalar x:     + x (UU' - WW')
%
%   lmi is the name of an LMI of order d (OX_LMI), var the name of a
%   variable (OX_VAR). A leading '-' in var negates the term: '-X' with one
%   factor K adds -K'XK. For a scalar variable of k > 1 entries var is a
%   cell {name, i}: the term of entry i ({'-y', 2} for its negation).
%   Factors: F and G have d columns and as many rows as the variable's
%   block needs (symmetric and skew n; rect: F p rows, G q rows); U and W
%   have d rows and any number of columns (W may be []). They are the
%   factors oxcore takes, transposed from the way the term is written:
%   F'XG is d x d.
%
%   Example: the Lyapunov term A'X + XA = I'XA + A'XI, of order n, and
%   t (u u' - w w') for a scalar t.
%     n = 2;  A = [-1 2; 0 -3];
%     P = ox_var(ox_problem(), 'X', 'symmetric', n);
%     P = ox_var(P, 't', 'scalar');
%     P = ox_lmi(P, 'stable', eye(n), '<=');
%     P = ox_term(P, 'stable', 'X', eye(n), A);
%     P = ox_term(P, 'stable', 't', [1; 0], [0; 1]);
%
%   Errors: ox_term:badProblem, ox_term:unknownLmi, ox_term:unknownVar,
%   ox_term:badIndex (entry of a scalar variable), ox_term:badForm (the
%   number of factors does not fit the kind), ox_term:badSize (a factor's
%   rows or columns, or not real and finite).
%
%   See also OX_LMI, OX_VAR, OX_COMPILE.
  ox_builder_check(P, [], 'ox_term');
  if ~ischar(lmi) || isempty(lmi)
    error('ox_term:unknownLmi', 'ox_term: an LMI is named by a character vector');
  end
  b = find(strcmp({P.lmis.name}, lmi), 1);
  if isempty(b)
    known = strjoin({P.lmis.name}, ', ');
    if isempty(known)
      known = 'none yet';
    end
    error('ox_term:unknownLmi', 'ox_term: no LMI named "%s"; declare it with ox_lmi first (LMIs: %s)', lmi, known);
  end
  index = [];
  if iscell(var)
    if numel(var) ~= 2
      error('ox_term:unknownVar', 'ox_term: a scalar entry is named {name, i}');
    end
    index = var{2};
    var = var{1};
  end
  if ~ischar(var) || isempty(var)
    error('ox_term:unknownVar', 'ox_term: a variable is named by a character vector');
  end
  sign = 1;
  if var(1) == '-'
    sign = -1;
    var = var(2:end);
  end
  [v, info] = ox_builder_check(P, var, 'ox_term');
  d = size(P.lmis(b).const, 1);
  twoFactors = nargin >= 5;
  if ~twoFactors
    G = [];
  end
  where = sprintf('ox_term: LMI "%s", variable "%s"', lmi, var);

  if strcmp(info.kind, 'scalar')
    k = info.dims;
    if isempty(index) && k == 1
      index = 1;
    end
    if isempty(index) || ~isnumeric(index) || ~isscalar(index) || index ~= fix(index) || index < 1 || index > k
      error('ox_term:badIndex', '%s: name an entry 1..%d as {''%s'', i}', where, k, var);
    end
    if isempty(G)
      G = zeros(d, 0);
    end
    checkFactor(F, d, [], where, 'U');
    checkFactor(G, d, [], where, 'W');
    form = 'scalar';
  else
    if ~isempty(index)
      error('ox_term:badIndex', '%s: only a scalar variable takes an entry index', where);
    end
    dims = info.dims;
    switch info.kind
      case 'symmetric'
        rows = [dims dims];
      case 'skew'
        rows = [dims dims];
      case 'rect'
        rows = dims;
    end
    if ~twoFactors
      if ~strcmp(info.kind, 'symmetric')
        error('ox_term:badForm', '%s: a %s variable takes two factors, F and G', where, info.kind);
      end
      checkFactor(F, rows(1), d, where, 'F');
      form = 'plus';
    else
      checkFactor(F, rows(1), d, where, 'F');
      checkFactor(G, rows(2), d, where, 'G');
      form = 'pair';
    end
    index = 0;
  end
  P.lmis(b).terms(end + 1) = struct('var', v, 'sign', sign, 'form', form, 'index', index, ...
                                    'F', full(double(F)), 'G', full(double(G)));
end

function checkFactor(A, rows, cols, where, what)
% rows or cols [] means any number.
  good = isnumeric(A) && isreal(A) && ndims(A) == 2 && all(isfinite(A(:)));
  if good && ~isempty(rows)
    good = size(A, 1) == rows;
  end
  if good && ~isempty(cols)
    good = size(A, 2) == cols;
  end
  if ~good
    want = sprintf('%s x %s', count(rows), count(cols));
    error('ox_term:badSize', '%s: %s must be real, finite and %s (it is %s)', where, what, want, ...
          mat2str(size(A)));
  end
end

function s = count(n)
  if isempty(n)
    s = 'any';
  else
    s = sprintf('%d', n);
  end
end
