function V = ox_value(P, x, name)
% OX_VALUE  A variable's value, by name, from a solution of a compiled problem.
%
%   V = ox_value(P, x, name)
%   S = ox_value(P, x)
%
%   x is the packed vector of ox_compile(P) (the first output of OX_SDP).
%   Returns the variable called name as a matrix: n x n symmetric (also
%   for 'psd'), n x n skew-symmetric, p x q, a k x 1 vector for a scalar
%   variable, or an n x n complex Hermitian matrix X + iY for a Hermitian
%   one. Without a name, S is a struct with one field per variable.
%
%   Example: the X nearest to M in trace with X >= M and X(1,2) = 0.
%     M = [2 1; 1 2];
%     P = ox_var(ox_problem(), 'X', 'symmetric', 2);
%     P = ox_bound(P, 'X', '>=', M);
%     P = ox_equal(P, 'X', [0 1; 0 0], 0);   % X(1,2) = 0
%     P = ox_cost(P, 'X', eye(2));
%     [x, info] = ox_sdp(ox_compile(P));
%     X = ox_value(P, x, 'X');               % [3 0; 0 3]
%     S = ox_value(P, x);                    % S.X is the same
%
%   Example: min trace(C H) over a Hermitian 0 <= H <= I, the projector
%   onto the eigenvector of C's negative eigenvalue:
%     P = ox_var(ox_problem(), 'H', 'hermitian', 2);
%     P = ox_bound(P, 'H', '>=', zeros(2));
%     P = ox_bound(P, 'H', '<=', eye(2));
%     P = ox_cost(P, 'H', [0 1i; -1i 0]);
%     [x, info] = ox_sdp(ox_compile(P));
%     H = ox_value(P, x, 'H')                  % [1 -1i; 1i 1] / 2
%
%   Errors: ox_value:badProblem, ox_value:unknownVar, ox_value:badSize (x
%   not a real vector of the compiled length).
%
%   See also OX_COMPILE, OX_VAR.
  ox_builder_check(P, [], 'ox_value');
  if nargin < 2
    error('ox_value:badSize', 'ox_value: give the solution x of ox_sdp: V = ox_value(P, x, name)');
  end
  lay = ox_builder_layout(P);
  if ~isnumeric(x) || ~isreal(x) || ~isvector(x) || numel(x) ~= lay.N
    error('ox_value:badSize', ['ox_value: x must be a real vector of %d entries (it is %s): the x that ' ...
          'ox_sdp returned for ox_compile(P) of this P, not of another problem or of P before a variable ' ...
          'was added'], lay.N, mat2str(size(x)));
  end
  x = full(double(x(:)));
  if nargin < 3
    V = struct();
    for v = 1:numel(P.vars)
      if isvarname(P.vars(v).name)    % the parts of a Hermitian variable are not
        V.(P.vars(v).name) = value(P, lay, x, v);
      end
    end
    return;
  end
  v = ox_builder_check(P, name, 'ox_value');
  V = value(P, lay, x, v);
end

function V = value(P, lay, x, v)
  if strcmp(P.vars(v).kind, 'hermitian')
    [vs, vk] = ox_builder_parts(P, v);
    V = complex(value(P, lay, x, vs), value(P, lay, x, vk));
    return;
  end
  V = unpack(P.vars(v), x(lay.start(v) + (1:lay.count(v))));
end

function V = unpack(var, a)
  dims = var.dims;
  switch var.kind
    case {'symmetric', 'psd'}
      V = zeros(dims);
      V(tril(true(dims))) = a;
      V = V + tril(V, -1)';
    case 'skew'
      V = zeros(dims);
      V(tril(true(dims), -1)) = a;
      V = V - V';
    case 'rect'
      V = reshape(a, dims(1), dims(2));
    case 'scalar'
      V = a;
  end
end
