function P = ox_lmi(P, name, C, sense)
% OX_LMI  Declares a named linear matrix inequality of an LMI problem.
%
%   P = ox_lmi(P, name, C)           C + terms >= 0
%   P = ox_lmi(P, name, C, '<=')     C + terms <= 0
%
%   C is the constant term, a symmetric d x d matrix (zeros(d) for none),
%   or a complex Hermitian one (C' = C); d is the order of the LMI. The
%   terms are added with OX_TERM. With '<=' the compiled LMI is
%   -(C + terms) >= 0. Several LMIs are separate blocks of the problem:
%   each is one oxcore call, none is stacked into a larger matrix. name is
%   a non-empty character vector that no other constraint of P has.
%
%   A complex Hermitian LMI A >= 0 of order d (a complex C, a complex
%   factor or a Hermitian variable in a term) is compiled as the real LMI
%   [Re A, -Im A; Im A, Re A] >= 0 of order 2d, the real form the modules
%   use for Hermitian matrices; OX_DUAL returns its dual matrix as a
%   complex Hermitian d x d matrix.
%
%   Example: I + A'X + XA <= 0 for a 3 x 3 symmetric X, and a complex
%   Hermitian constant.
%     A = -eye(3);
%     P = ox_var(ox_problem(), 'X', 'symmetric', 3);
%     P = ox_lmi(P, 'stable', eye(3), '<=');
%     P = ox_term(P, 'stable', 'X', eye(3), A);
%     P = ox_lmi(P, 'shifted', [2 1i; -1i 2]);     % complex Hermitian
%
%   Errors: ox_lmi:badProblem, ox_lmi:badName (not a character vector),
%   ox_lmi:duplicate (a constraint of that name exists), ox_lmi:badSize (C
%   empty, not square or not finite), ox_lmi:notSymmetric (a real C differs
%   from C' by more than 1e-12 relative; a smaller difference is rounding,
%   and C is symmetrised), ox_lmi:notHermitian (the same for a complex C
%   and its conjugate transpose), ox_lmi:badSense.
%
%   See also OX_TERM, OX_PROBLEM, OX_COMPILE, OX_DUAL.
  ox_builder_check(P, [], 'ox_lmi');
  if ~ischar(name) || isempty(name) || size(name, 1) ~= 1
    error('ox_lmi:badName', 'ox_lmi: an LMI name must be a non-empty character vector');
  end
  if any(strcmp(ox_builder_constraint_names(P), name))
    error('ox_lmi:duplicate', 'ox_lmi: a constraint named "%s" exists already; give each its own name', name);
  end
  if nargin < 3 || ~isnumeric(C) || isempty(C) || ndims(C) ~= 2 || size(C, 1) ~= size(C, 2) || ...
     ~all(isfinite(C(:)))
    error('ox_lmi:badSize', 'ox_lmi: "%s": the constant must be a finite, square, non-empty matrix', name);
  end
  C = full(double(C));
  complexC = ~isreal(C) && any(imag(C(:)));
  if ~complexC
    C = real(C);
  end
  if norm(C - C', 1) > 1e-12 * max(1, norm(C, 1))
    if complexC
      error('ox_lmi:notHermitian', ['ox_lmi: "%s": the constant is complex and not Hermitian (C'' differs ' ...
                                    'from C); a complex LMI needs a Hermitian constant'], name);
    end
    error('ox_lmi:notSymmetric', 'ox_lmi: "%s": the constant is not symmetric', name);
  end
  if nargin < 4
    sense = '>=';
  end
  if ~ischar(sense) || ~any(strcmp(sense, {'>=', '<='}))
    error('ox_lmi:badSense', 'ox_lmi: "%s": sense must be ''>='' or ''<=''', name);
  end
  terms = struct('var', {}, 'sign', {}, 'form', {}, 'index', {}, 'F', {}, 'G', {});
  L = struct('name', name, 'const', (C + C') / 2, 'sense', sense, 'terms', terms, 'complex', false);
  if complexC
    L = ox_builder_realform(P, L, []);
  end
  P.lmis(end + 1) = L;
end
