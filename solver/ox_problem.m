function P = ox_problem()
% OX_PROBLEM  An empty LMI problem for the builder.
%
%   P = ox_problem()
%
%   The builder writes a problem with named matrix variables:
%     P = ox_problem();
%     P = ox_var(P, name, kind, size)        a variable (symmetric, skew,
%                                            rect, scalar or hermitian)
%     P = ox_lmi(P, name, C, sense)          an LMI of order rows(C) with
%                                            constant C, C + terms >= 0 (or <=);
%                                            complex Hermitian data allowed
%     P = ox_term(P, lmi, var, F, G)         a term of an LMI
%     P = ox_cost(P, var, C)                 adds <C, var> to the cost (minimised)
%     P = ox_equal(P, var, C, ..., f)        a linear equality sum <C, var> = f;
%                                            also var, 'diag', b / 'trace', t /
%                                            'rows', A, b in one call
%     P = ox_bound(P, var, ...)              a bound (oxbox, oxfloor, oxceil)
%     prob = ox_compile(P)                   the solver's problem struct
%     [x, info] = ox_sdp(prob)               solve
%     X = ox_value(P, x, name)               a variable's value as a matrix
%     Z = ox_dual(P, x, info, name)          a named constraint's dual (an
%                                            LMI, equality or bound)
%
%   Example: minimise trace(Q) subject to A'Q + QA + I <= 0 and Q >= 0 (the
%   answer solves the Lyapunov equation A'Q + QA + I = 0).
%     A = [-1 2; 0 -3];
%     P = ox_problem();
%     P = ox_var(P, 'Q', 'symmetric', 2);
%     P = ox_lmi(P, 'stable', eye(2), '<=');   % I + A'Q + QA <= 0
%     P = ox_term(P, 'stable', 'Q', eye(2), A);
%     P = ox_lmi(P, 'positive', zeros(2));     % Q >= 0
%     P = ox_term(P, 'positive', 'Q', eye(2));
%     P = ox_cost(P, 'Q', eye(2));
%     [x, info] = ox_sdp(ox_compile(P));
%     Q = ox_value(P, x, 'Q');
%
%   The fields of P belong to the builder functions; change P only through
%   them.
%
%   See also OX_VAR, OX_LMI, OX_TERM, OX_COST, OX_EQUAL, OX_BOUND,
%   OX_COMPILE, OX_VALUE, OX_DUAL, OX_SDP.
  P = struct('type', 'ox_problem', ...
             'vars', struct('name', {}, 'kind', {}, 'dims', {}), ...
             'lmis', struct('name', {}, 'const', {}, 'sense', {}, 'terms', {}, 'complex', {}), ...
             'cost', struct('var', {}, 'coef', {}), ...
             'equal', struct('vars', {}, 'coefs', {}, 'rhs', {}, 'name', {}), ...
             'bounds', struct('var', {}, 'lo', {}, 'up', {}, 'name', {}), ...
             'herm', struct('sym', {}, 'skew', {}, 'side', {}, 'value', {}, 'name', {}));
end
