function P = ox_term(P, lmi, var, F, G)
% OX_TERM  Adds a term of a variable to an LMI of the builder.
%
%   P = ox_term(P, lmi, var, F)        symmetric X:  + F'XF
%                                      Hermitian H:  + F'HF
%   P = ox_term(P, lmi, var, F, G)     symmetric X:  + F'XG + G'XF
%                                      Hermitian H:  + F'HG + G'HF
%                                      skew Z:       + F'ZG + G'Z'F
%                                      rect R:       + F'RG + G'R'F
%   P = ox_term(P, lmi, var, U)        scalar x:     + x UU'
%   P = ox_term(P, lmi, var, U, W)     scalar x:     + x (UU' - WW')
%   P = ox_term(P, lmi, var, M)        scalar x:     + x M  (M d x d)
%
%   lmi is the name of an LMI of order d (OX_LMI), var the name of a
%   variable (OX_VAR). A leading '-' in var negates the term: '-X' with one
%   factor K adds -K'XK. For a scalar variable of k > 1 entries var is a
%   cell {name, i}: the term of entry i ({'-y', 2} for its negation).
%   Factors: F and G have d columns and as many rows as the variable's
%   block needs (symmetric, Hermitian and skew n; rect: F p rows, G q
%   rows); U and W have d rows and any number of columns (W may be []).
%   They are the factors oxcore takes, transposed from the way the term is
%   written: F'XG is d x d.
%
%   Complex data: factors may be complex (F' is then the conjugate
%   transpose), and a Hermitian variable gives a complex term whatever its
%   factors. The LMI is then complex Hermitian, and the builder keeps it
%   as the real LMI of order 2d [Re A, -Im A; Im A, Re A] >= 0, which
%   holds exactly when A >= 0 does (its eigenvalues are those of A, each
%   twice); terms added before are carried over.
%
%   Matrix coefficient: for a scalar variable, one d x d argument is the
%   coefficient M itself, symmetric of any sign (a difference from M'
%   below 1e-12 relative is rounding and is symmetrised), and the builder
%   finds its factors M = UU' - WW': exactly for a rank-one M, a diagonal,
%   a single off-diagonal pair and other sparse M (one column per diagonal
%   entry, two per off-diagonal pair); otherwise from the eigendecomposition
%   of M on the rows and columns that hold entries, dropping eigenvalues
%   with |lambda| <= 1e-14 * max|lambda|. A square factor U with d columns
%   is then given as (U, []): x UU'.
%   A 'psd' variable takes no LMI term (ox_term:psdInLmi): it is X >= 0 in
%   equalities and the cost; for X in LMI terms declare it 'symmetric' and
%   add the LMI X >= 0.
%
%   Example: the Lyapunov term A'X + XA = I'XA + A'XI, of order 2:
%     A = [-1 2; 0 -3];
%     P = ox_var(ox_problem(), 'X', 'symmetric', 2);
%     P = ox_lmi(P, 'stable', eye(2), '<=');
%     P = ox_term(P, 'stable', 'X', eye(2), A);
%     P = ox_var(P, 't', 'scalar');
%     P = ox_term(P, 'stable', 't', [1; 0], [0; 1]);  % + t (u u' - w w')
%
%   Example: a complex term, H >= B'B for a Hermitian H of order 2.
%     P = ox_var(ox_problem(), 'H', 'hermitian', 2);
%     B = [1 1i; 0 2];
%     P = ox_lmi(P, 'above', -B' * B);
%     P = ox_term(P, 'above', 'H', eye(2));
%
%   Example: t [1 2; 2 -3] + [1 0; 0 2] >= 0, an indefinite coefficient.
%     P = ox_var(ox_problem(), 't', 'scalar');
%     P = ox_lmi(P, 'L', [1 0; 0 2]);
%     P = ox_term(P, 'L', 't', [1 2; 2 -3]);
%
%   Errors: ox_term:badProblem, ox_term:unknownLmi, ox_term:unknownVar,
%   ox_term:badIndex (entry of a scalar variable), ox_term:badForm (the
%   number of factors does not fit the kind), ox_term:badSize (a factor's
%   rows or columns, or not finite), ox_term:notSymmetric (a matrix
%   coefficient M), ox_term:psdInLmi.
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
  if P.lmis(b).complex
    d = d / 2;
  end
  if nargin < 4
    error('ox_term:badForm', ['ox_term: LMI "%s", variable "%s": give the term''s factors, ' ...
          'ox_term(P, lmi, var, F) or ox_term(P, lmi, var, F, G)'], lmi, var);
  end
  twoFactors = nargin >= 5;
  if ~twoFactors
    G = [];
  end
  where = sprintf('ox_term: LMI "%s", variable "%s"', lmi, var);
  if strcmp(info.kind, 'psd')
    error('ox_term:psdInLmi', ['%s: a ''psd'' variable is used only in equalities and the cost (it is ' ...
          'solved through the dual); declare "%s" ''symmetric'' and add the LMI %s >= 0 to use it in LMI terms'], ...
          where, var, var);
  end

  if strcmp(info.kind, 'scalar')
    k = info.dims;
    if isempty(index) && k == 1
      index = 1;
    end
    if isempty(index) || ~isnumeric(index) || ~isreal(index) || ~isscalar(index) || index ~= fix(index) || ...
       index < 1 || index > k
      error('ox_term:badIndex', '%s: name an entry 1..%d as {''%s'', i}', where, k, var);
    end
    if isempty(G)
      G = zeros(d, 0);
    end
    if ~twoFactors && isnumeric(F) && ndims(F) == 2 && size(F, 2) == d
      checkFactor(F, d, d, where, 'M');
      [F, G] = ox_builder_factor(coefMatrix(F, where));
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
      case {'symmetric', 'hermitian'}
        rows = [dims dims];
      case 'skew'
        rows = [dims dims];
      case 'rect'
        rows = dims;
    end
    if ~twoFactors
      if ~any(strcmp(info.kind, {'symmetric', 'hermitian'}))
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
  term = struct('var', v, 'sign', sign, 'form', form, 'index', index, 'F', realIfReal(F), 'G', realIfReal(G));
  if P.lmis(b).complex || ~isreal(term.F) || ~isreal(term.G) || strcmp(info.kind, 'hermitian')
    P.lmis(b) = ox_builder_realform(P, P.lmis(b), term);
  else
    P.lmis(b).terms(end + 1) = term;
  end
end

function checkFactor(A, rows, cols, where, what)
% rows or cols [] means any number.
  good = isnumeric(A) && ndims(A) == 2 && all(isfinite(A(:)));
  if good && ~isempty(rows)
    good = size(A, 1) == rows;
  end
  if good && ~isempty(cols)
    good = size(A, 2) == cols;
  end
  if ~good
    want = sprintf('%s x %s', count(rows), count(cols));
    error('ox_term:badSize', '%s: %s must be finite and %s (it is %s)', where, what, want, ...
          mat2str(size(A)));
  end
end

function A = realIfReal(A)
% A complex array whose imaginary parts are all zero is taken as real.
  A = full(double(A));
  if ~isreal(A) && ~any(imag(A(:)))
    A = real(A);
  end
end

function M = coefMatrix(M, where)
% A scalar's matrix coefficient, symmetric after rounding.
  M = double(M);
  if norm(M - M', 1) > 1e-12 * max(1, norm(M, 1))
    error('ox_term:notSymmetric', '%s: the coefficient matrix M is not symmetric (M = UU'' - WW'' needs M = M'')', ...
          where);
  end
  M = (M + M') / 2;
end

function s = count(n)
  if isempty(n)
    s = 'any';
  else
    s = sprintf('%d', n);
  end
end
