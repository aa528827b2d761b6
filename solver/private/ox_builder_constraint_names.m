function names = ox_builder_constraint_names(P)
% OX_BUILDER_CONSTRAINT_NAMES  Every constraint name in use in a builder problem.
%
%   names = ox_builder_constraint_names(P) is a cell row of the names of
%   P's LMIs, equalities, scalar bounds and Hermitian bounds (the ones that
%   have a name; a struct array without a name field has none).
%
%   See also OX_BUILDER_NAME, OX_DUAL.
  names = {P.lmis.name};
  for f = {'equal', 'bounds', 'herm'}
    if isfield(P, f{1}) && isfield(P.(f{1}), 'name')
      names = [names, {P.(f{1}).name}];
    end
  end
  names = names(~cellfun('isempty', names));
end
