function lay = ox_builder_layout(P)
% OX_BUILDER_LAYOUT  Where each variable of a builder problem sits in x.
%
%   lay = ox_builder_layout(P) orders the variables by kind (symmetric,
%   skew, rect, scalar; each kind in the order of declaration) and returns
%     lay.layout   the modules' layout vector
%     lay.N        the length of the packed vector x
%     lay.start    per variable (as in P.vars): 0-based position in x
%     lay.count    per variable: its number of packed entries
%     lay.block    per variable: its number among the blocks of its kind
%                  (for scalars: the number of its first entry among the
%                  scalar variables)
%     lay.nScalar  the number of scalar entries
%   Used by OX_COMPILE and OX_VALUE.
  kinds = {'symmetric', 'skew', 'rect', 'scalar'};
  nv = numel(P.vars);
  lay.start = zeros(1, nv);
  lay.count = zeros(1, nv);
  lay.block = zeros(1, nv);
  orders = cell(1, 4);
  pos = 0;
  for q = 1:4
    members = find(strcmp({P.vars.kind}, kinds{q}));
    if q == 1
      % A 'psd' variable is a symmetric block when solved as written.
      members = find(strcmp({P.vars.kind}, 'symmetric') | strcmp({P.vars.kind}, 'psd'));
    end
    orders{q} = zeros(numel(members), 2);
    inKind = 0;
    for t = 1:numel(members)
      v = members(t);
      dims = P.vars(v).dims;
      switch q
        case 1
          cnt = dims * (dims + 1) / 2;
        case 2
          cnt = dims * (dims - 1) / 2;
        case 3
          cnt = dims(1) * dims(2);
        case 4
          cnt = dims;
      end
      lay.start(v) = pos;
      lay.count(v) = cnt;
      if q == 4
        lay.block(v) = inKind + 1;
        inKind = inKind + dims;
      else
        lay.block(v) = t;
      end
      orders{q}(t, 1:numel(dims)) = dims;
      pos = pos + cnt;
    end
  end
  lay.N = pos;
  lay.nScalar = sum(orders{4}(:, 1));
  lay.layout = [size(orders{1}, 1), size(orders{2}, 1), size(orders{3}, 1), lay.nScalar, ...
                orders{1}(:, 1)', orders{2}(:, 1)', orders{3}(:, 1)', orders{3}(:, 2)'];
end
