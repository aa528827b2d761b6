function P = ox_equal(P, varargin)
% OX_EQUAL  Adds a linear equality to an LMI problem.
%
%   P = ox_equal(P, var1, C1, var2, C2, ..., f)
%
%   The equality <C1, V1> + <C2, V2> + ... = f, with <C, V> = sum(sum(C .* V))
%   as in OX_COST (a vector of k coefficients for a scalar variable of k
%   entries). f is a finite real scalar. One call is one equality.
%
%   Example: trace(X) = 1 and X(1,1) = t.
%     n = 3;  E11 = zeros(n);  E11(1, 1) = 1;
%     P = ox_var(ox_problem(), 'X', 'symmetric', n);
%     P = ox_var(P, 't', 'scalar');
%     P = ox_equal(P, 'X', eye(n), 1);         % trace(X) = 1
%     P = ox_equal(P, 'X', E11, 't', -1, 0);   % X(1,1) = t
%
%   Errors: ox_equal:badProblem, ox_equal:unknownVar, ox_equal:badSize,
%   ox_equal:badInput (no variable, or f not a finite real scalar, or a
%   variable named twice).
%
%   See also OX_COST, OX_COMPILE.
  ox_builder_check(P, [], 'ox_equal');
  if numel(varargin) < 3 || mod(numel(varargin), 2) ~= 1
    error('ox_equal:badInput', 'ox_equal: expected var, C pairs and the right-hand side f');
  end
  f = varargin{end};
  if ~isnumeric(f) || ~isreal(f) || ~isscalar(f) || ~isfinite(f)
    error('ox_equal:badInput', 'ox_equal: f must be a finite real scalar');
  end
  vars = zeros(1, 0);
  coefs = {};
  for t = 1:2:numel(varargin) - 1
    [v, info] = ox_builder_check(P, varargin{t}, 'ox_equal');
    if any(vars == v)
      error('ox_equal:badInput', 'ox_equal: variable "%s" named twice', info.name);
    end
    vars(end + 1) = v;
    coefs{end + 1} = ox_builder_coef(info, varargin{t + 1}, 'ox_equal', 'the coefficient');
  end
  P.equal(end + 1) = struct('vars', vars, 'coefs', {coefs}, 'rhs', double(f));
end
