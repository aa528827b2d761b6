function used = ox_builder_used(P, name)
% OX_BUILDER_USED  Whether a constraint of the problem has this name.
%
%   used = ox_builder_used(P, name) is true when an LMI, an equality or a
%   bound of P is called name (the names of all constraint kinds share one
%   space). Used by OX_LMI and OX_BUILDER_NAME.
  used = any(strcmp({P.lmis.name}, name));
  lists = {'equal', 'bounds', 'herm'};
  for k = 1:numel(lists)
    list = P.(lists{k});
    if ~used && isfield(list, 'name')
      used = any(strcmp({list.name}, name));
    end
  end
end
