function P = ox_cost(P, var, C)
% OX_COST  Adds a linear term to the cost of an LMI problem (minimised).
%
%   P = ox_cost(P, var, C)
%   P = ox_cost(P, var)      the sum of the entries of a scalar variable,
%                            the trace of a symmetric one
%
%   Adds <C, V> = sum(sum(C .* V)) for the variable V named var: C is n x n
%   for a symmetric or skew variable, p x q for a rect one, and a vector of
%   k entries for a scalar variable of k entries (c' * x). Calls add up; a
%   problem without cost is a feasibility problem. To maximise <C, V>,
%   minimise <-C, V>. trace(X) is ox_cost(P, 'X', eye(n)). For a Hermitian
%   variable H, C may be complex: <C, H> = real(trace(C' * H)), which is
%   trace(C * H) for a Hermitian C.
%
%   Without C the cost is the natural one of the kinds that have one:
%   sum(x) for a scalar variable (C = ones(k, 1)), trace(X) for a
%   symmetric, 'psd' or Hermitian one (C = eye(n)); a skew or rect variable
%   needs its C.
%
%   Example: minimise trace(X) subject to X >= M.
%     M = [1 2; 2 1];
%     P = ox_problem();
%     P = ox_var(P, 'X', 'symmetric', 2);
%     P = ox_bound(P, 'X', '>=', M);
%     P = ox_cost(P, 'X');                    % the same as ox_cost(P, 'X', eye(2))
%     [x, info] = ox_sdp(ox_compile(P));      % X = M, trace(X) = 2
%     Q = ox_var(ox_problem(), 'H', 'hermitian', 2);
%     Q = ox_cost(Q, 'H', [1 1i; -1i 2]);     % trace(C H), C Hermitian
%
%   Errors: ox_cost:badProblem, ox_cost:unknownVar, ox_cost:badSize,
%   ox_cost:missingCoef (no C for a skew or rect variable).
%
%   See also OX_EQUAL, OX_COMPILE.
  if nargin < 2
    error('ox_cost:unknownVar', 'ox_cost: name the variable: ox_cost(P, var, C)');
  end
  [v, info] = ox_builder_check(P, var, 'ox_cost');
  if nargin < 3
    switch info.kind
      case 'scalar'
        C = ones(info.dims, 1);
      case {'symmetric', 'psd', 'hermitian'}
        C = eye(info.dims);
      otherwise
        error('ox_cost:missingCoef', ['ox_cost: %s variable "%s" has no natural cost; give its coefficient, ' ...
              'ox_cost(P, ''%s'', C) with C of size %s'], info.kind, info.name, info.name, ...
              mat2str(info.dims([1 end])));
    end
  end
  [vars, coefs] = ox_builder_linear(P, v, C, 'ox_cost', 'the cost');
  for t = 1:numel(vars)
    P.cost(end + 1) = struct('var', vars(t), 'coef', coefs{t});
  end
end
