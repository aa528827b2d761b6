function [v, var] = ox_builder_check(P, name, caller)
% OX_BUILDER_CHECK  Checks a builder problem and finds a variable by name.
%
%   ox_builder_check(P, [], caller) checks that P comes from OX_PROBLEM;
%   [v, var] = ox_builder_check(P, name, caller) also returns the number v
%   of the variable called name in P.vars and its entry. Errors
%   caller:badProblem, caller:unknownVar. Used by the builder functions.
%
%   See also OX_PROBLEM.
  if ~isstruct(P) || ~isfield(P, 'type') || ~strcmp(P.type, 'ox_problem')
    error([caller ':badProblem'], '%s: the first input must be a problem from ox_problem', caller);
  end
  v = [];
  var = [];
  if isempty(name)
    return;
  end
  if ~ischar(name)
    error([caller ':unknownVar'], '%s: a variable is named by a character vector', caller);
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
