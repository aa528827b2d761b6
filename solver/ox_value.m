function V = ox_value(P, x, name)
% OX_VALUE  A variable's value, by name, from a solution of a compiled problem.
%
%   V = ox_value(P, x, name)
%   S = ox_value(P, x)
%
%   x is the packed vector of ox_compile(P) (the first output of OX_SDP).
%   Returns the variable called name as a matrix: n x n symmetric, n x n
%   skew-symmetric, p x q, or a k x 1 vector for a scalar variable. Without
%   a name, S is a struct with one field per variable.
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
%   Errors: ox_value:badProblem, ox_value:unknownVar, ox_value:badSize (x
%   not a real vector of the compiled length).
%
%   See also OX_COMPILE, OX_VAR.
  ox_builder_check(P, [], 'ox_value');
  lay = ox_builder_layout(P);
  if ~isnumeric(x) || ~isreal(x) || ~isvector(x) || numel(x) ~= lay.N
    error('ox_value:badSize', 'ox_value: x must be a real vector of %d entries (it is %s)', lay.N, ...
          mat2str(size(x)));
  end
  x = full(double(x(:)));
  if nargin < 3
    V = struct();
    for v = 1:numel(P.vars)
      V.(P.vars(v).name) = unpack(P.vars(v), x(lay.start(v) + (1:lay.count(v))));
    end
    return;
  end
  v = ox_builder_check(P, name, 'ox_value');
  V = unpack(P.vars(v), x(lay.start(v) + (1:lay.count(v))));
end

function V = unpack(var, a)
  dims = var.dims;
  switch var.kind
    case 'symmetric'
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
