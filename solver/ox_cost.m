function P = ox_cost(P, var, C)
% OX_COST  Adds a linear term to the cost of an LMI problem (minimised).
%
%   P = ox_cost(P, var, C)
%
%   Adds <C, V> = sum(sum(C .* V)) for the variable V named var: C is n x n
%   for a symmetric or skew variable, p x q for a rect one, and a vector of
%   k entries for a scalar variable of k entries (c' * x). Calls add up; a
%   problem without cost is a feasibility problem. To maximise <C, V>,
%   minimise <-C, V>. trace(X) is ox_cost(P, 'X', eye(n)). For a Hermitian
%   variable H, C may be complex: <C, H> = real(trace(C' * H)), which is
%   trace(C * H) for a Hermitian C.
%
%   Example:
%     P = ox_var(ox_problem(), 'X', 'symmetric', 3);
%     P = ox_cost(P, 'X', eye(3));                 % minimise trace(X)
%     P = ox_var(P, 'H', 'hermitian', 2);
%     P = ox_cost(P, 'H', [1 1i; -1i 2]);          % + trace(C H)
%
%   Errors: ox_cost:badProblem, ox_cost:unknownVar, ox_cost:badSize.
%
%   See also OX_EQUAL, OX_COMPILE.
  v = ox_builder_check(P, var, 'ox_cost');
  [vars, coefs] = ox_builder_linear(P, v, C, 'ox_cost', 'the cost');
  for t = 1:numel(vars)
    P.cost(end + 1) = struct('var', vars(t), 'coef', coefs{t});
  end
end
