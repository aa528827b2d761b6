function [args, name] = ox_builder_name(P, args, caller)
% OX_BUILDER_NAME  Takes a trailing 'name', NAME pair off a builder call.
%
%   [args, name] = ox_builder_name(P, args, caller) removes the last two
%   entries of the cell args when they are 'name' and a constraint name,
%   and returns that name ('' when there is none). The name must be a
%   valid identifier that no constraint of P has yet, else the error
%   caller:badName or caller:duplicate.
%
%   See also OX_BUILDER_USED.
  name = '';
  if numel(args) < 2 || ~ischar(args{end - 1}) || ~strcmp(args{end - 1}, 'name')
    return;
  end
  name = args{end};
  args = args(1:end - 2);
  if ~ischar(name) || size(name, 1) ~= 1 || ~isvarname(name)
    error([caller ':badName'], '%s: a constraint name must be a valid identifier, such as ''unitDiag''', caller);
  end
  if ox_builder_used(P, name)
    error([caller ':duplicate'], '%s: a constraint named "%s" exists already; give this one another name', ...
          caller, name);
  end
end
