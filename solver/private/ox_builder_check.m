function [v, var] = ox_builder_check(P, name, caller)
% OX_BUILDER_CHECK  Checks a builder problem and finds a variable by name.
%
%   ox_builder_check(P, [], caller) checks that P comes from OX_PROBLEM
%   (a scalar struct of its type with the builder's fields);
%   [v, var] = ox_builder_check(P, name, caller) also returns the number v
%   of the variable called name in P.vars and its entry. Errors
%   caller:badProblem, caller:unknownVar. Used by the builder functions.
%
%   See also OX_PROBLEM.
  if ~isstruct(P) || ~isscalar(P) || ~isfield(P, 'type') || ~isequal(P.type, 'ox_problem')
    error([caller ':badProblem'], '%s: the first input must be a problem from ox_problem', caller);
  end
  % The fields every builder function reads; a P changed by hand may lack one.
  fields = {'vars', 'lmis', 'cost', 'equal', 'bounds', 'herm'};
  missing = fields(~isfield(P, fields));
  if ~isempty(missing)
    error([caller ':badProblem'], ['%s: the problem has no field "%s": it was changed outside the builder ' ...
          'functions; build it from ox_problem() with ox_var, ox_lmi, ox_term, ...'], caller, missing{1});
  end
  v = [];
  var = [];
  if nargin < 2 || (isnumeric(name) && isempty(name))
    return;
  end
  if ~ischar(name) || isempty(name)
    error([caller ':unknownVar'], '%s: a variable is named by a non-empty character vector', caller);
  end
  v = find(strcmp({P.vars.name}, name), 1);
  if isempty(v)
    known = 'none yet';
    if ~isempty(P.vars)
      known = strjoin({P.vars.name}, ', ');
    end
    error([caller ':unknownVar'], '%s: no variable named "%s"; declare it with ox_var first (variables: %s)', ...
          caller, name, known);
  end
  var = P.vars(v);
end
