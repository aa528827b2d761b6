function P = ox_var(P, name, kind, dims)
% OX_VAR  Declares a named variable of an LMI problem.
%
%   P = ox_var(P, name, kind, dims)
%
%   kind and dims:
%     'symmetric'  n        an n x n symmetric matrix X
%     'psd'        n        an n x n symmetric matrix X with X >= 0: used
%                           only in equalities and the cost (not in LMI
%                           terms, nor bounds), and solved through the dual
%                           when that is cheaper (see OX_COMPILE)
%     'skew'       n        an n x n skew-symmetric matrix Z (Z' = -Z), n >= 2
%     'rect'       [p q]    a p x q matrix R
%     'scalar'     k        k scalars (a k x 1 vector; k = 1 when dims is
%                           left out)
%     'hermitian'  n        an n x n complex Hermitian matrix H = X + iY
%                           (H' = H), held as its real part X, a symmetric
%                           variable, and its imaginary part Y, a skew one:
%                           the pair oxfloor and oxceil take. OX_VALUE
%                           returns H complex; X and Y sit in x as blocks
%                           named "H.re" and "H.im". An H whose one
%                           constraint is H >= 0 (OX_BOUND(P, 'H', '>=',
%                           zeros(n)), or an LMI of the one term H with
%                           factor eye(n)) and that is otherwise only in
%                           equalities and the cost is solved through the
%                           dual when that is cheaper, as a 'psd' X is
%                           (see OX_COMPILE); there is no Hermitian 'psd'
%                           kind: write H >= 0 in one of these ways.
%   name is a valid identifier, unique in P. In the packed vector x of the
%   compiled problem the symmetric blocks come first, then the skew, the
%   rectangular and the scalar variables, each kind in the order of
%   declaration (see OX_COMPILE).
%
%   Example: a 3 x 3 symmetric X, two scalars t, a Hermitian H and a 'psd' Y.
%     P = ox_var(ox_problem(), 'X', 'symmetric', 3);
%     P = ox_var(P, 't', 'scalar', 2);
%     P = ox_var(P, 'H', 'hermitian', 2);
%     P = ox_var(P, 'Y', 'psd', 4);   % Y >= 0, in equalities and the cost
%
%   Errors: ox_var:badProblem, ox_var:badName (not an identifier),
%   ox_var:duplicate (name in use), ox_var:badKind, ox_var:badSize.
%
%   See also OX_PROBLEM, OX_TERM, OX_VALUE.
  ox_builder_check(P, [], 'ox_var');
  if ~ischar(name) || ~isvarname(name)
    error('ox_var:badName', ['ox_var: a variable name must be a valid identifier (letters, digits and _, ' ...
          'starting with a letter)%s'], quoted(name));
  end
  if any(strcmp({P.vars.name}, name))
    error('ox_var:duplicate', 'ox_var: a variable named "%s" exists already', name);
  end
  if nargin < 3 || ~ischar(kind)
    error('ox_var:badKind', 'ox_var: kind must be ''symmetric'', ''psd'', ''skew'', ''rect'', ''scalar'' or ''hermitian''');
  end
  if nargin < 4
    if strcmp(kind, 'scalar')
      dims = 1;
    else
      error('ox_var:badSize', 'ox_var: %s variable "%s" needs its size', kind, name);
    end
  end
  whole = isnumeric(dims) && isreal(dims) && all(isfinite(dims(:))) && all(dims(:) == fix(dims(:))) ...
          && all(dims(:) >= 1);
  switch kind
    case {'symmetric', 'psd', 'scalar', 'hermitian'}
      good = whole && isscalar(dims);
    case 'skew'
      good = whole && isscalar(dims) && dims >= 2;
    case 'rect'
      good = whole && numel(dims) == 2;
    otherwise
      error('ox_var:badKind', 'ox_var: kind "%s": use ''symmetric'', ''psd'', ''skew'', ''rect'', ''scalar'' or ''hermitian''', ...
            kind);
  end
  if ~good
    error('ox_var:badSize', ['ox_var: bad size for %s variable "%s" (symmetric or psd n, skew n >= 2, rect [p q], ' ...
                             'scalar k, hermitian n; positive integers)'], ...
          kind, name);
  end
  P.vars(end + 1) = struct('name', name, 'kind', kind, 'dims', double(dims(:)'));
  if strcmp(kind, 'hermitian')
    % Its parts, found by these names (not identifiers, so never a user's).
    P.vars(end + 1) = struct('name', [name '.re'], 'kind', 'symmetric', 'dims', double(dims));
    P.vars(end + 1) = struct('name', [name '.im'], 'kind', 'skew', 'dims', double(dims));
  end
end

function s = quoted(name)
% ', not "name"' for a character name, '' otherwise.
  s = '';
  if ischar(name) && size(name, 1) <= 1
    s = sprintf(', not "%s"', name);
  end
end
