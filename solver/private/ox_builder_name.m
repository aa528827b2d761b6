function [name, args] = ox_builder_name(P, args, caller)
% OX_BUILDER_NAME  The trailing 'name', NAME option of a builder constraint.
%
%   [name, args] = ox_builder_name(P, args, caller) takes a trailing pair
%   'name', NAME off the cell args (the inputs of caller after P) and
%   returns NAME ('' when there is none) and the inputs without it. NAME
%   must be a valid identifier that no constraint of P has yet: no LMI,
%   equality, bound or Hermitian bound. Errors caller:badName and
%   caller:duplicate. Used by OX_BOUND (and any constraint that takes a
%   name).
%
%   See also OX_DUAL.
  name = '';
  if numel(args) < 2 || ~ischar(args{end - 1}) || ~strcmp(args{end - 1}, 'name')
    return;
  end
  name = args{end};
  args = args(1:end - 2);
  if ~ischar(name) || size(name, 1) ~= 1 || ~isvarname(name)
    error([caller ':badName'], ['%s: a constraint name must be a valid identifier ' ...
          '(letters, digits and _, starting with a letter)'], caller);
  end
  if any(strcmp(ox_builder_constraint_names(P), name))
    error([caller ':duplicate'], '%s: a constraint named "%s" exists already; give each constraint its own name', ...
          caller, name);
  end
end
