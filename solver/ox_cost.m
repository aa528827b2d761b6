function P = ox_cost(P, var, C)
% OX_COST  Adds a linear term to the cost of an LMI problem (minimised).
%
%   P = ox_cost(P, var, C)
%
%   Adds <C, V> = sum(sum(C .* V)) for the variable V named var: C is n x n
%   for a symmetric or skew variable, p x q for a rect one, and a vector of
%   k entries for a scalar variable of k entries (c' * x). Calls add up; a
%   problem without cost is a feasibility problem. To maximise <C, V>,
%   minimise <-C, V>. trace(X) is ox_cost(P, 'X', eye(n)).
%
%   Example:  P = ox_cost(P, 'X', eye(3));   % minimise trace(X)
%
%   Errors: ox_cost:badProblem, ox_cost:unknownVar, ox_cost:badSize.
%
%   See also OX_EQUAL, OX_COMPILE.
  [v, info] = ox_builder_check(P, var, 'ox_cost');
  a = ox_builder_coef(info, C, 'ox_cost', 'the cost');
  P.cost(end + 1) = struct('var', v, 'coef', a);
end
