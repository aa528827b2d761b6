function names = ox_builder_names(P, lay)
% OX_BUILDER_NAMES  The names a compiled problem carries for messages.
%
%   names = ox_builder_names(P, lay), lay from OX_BUILDER_LAYOUT, is
%     vars  struct array, one entry per variable of P: name, kind, dims,
%           start (its first entry in x, from 0) and count (its entries)
%     lmi   cell, the name of each block of prob.lmi
%   OX_SDP reads it to name a variable where the solver names a position
%   in x, and an LMI where it names lmi{b}.
%
%   See also OX_COMPILE, OX_SDP.
  vars = struct('name', {P.vars.name}, 'kind', {P.vars.kind}, 'dims', {P.vars.dims});
  for v = 1:numel(vars)
    vars(v).start = lay.start(v);
    vars(v).count = lay.count(v);
  end
  names = struct('vars', {vars}, 'lmi', {{P.lmis.name}});
end
