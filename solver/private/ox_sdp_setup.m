function P = ox_sdp_setup(prob, opts)
% OX_SDP_SETUP  Checks a problem struct for ox_sdp and forms its working data.
%   P = ox_sdp_setup(prob, opts) checks every field of prob against the
%   layout and the other fields and ends in an error ox_sdp:<reason> when
%   something does not fit (before any module call, except the oxcore calls
%   with control [1 0] that form a missing lmi{b}.At). P holds per LMI
%   block the oxcore inputs restricted to the variables of the block
%   (P.blk(b).vars indexes the packed vector), At restricted the same way,
%   the constant term, the LP rows followed by one row per finite bound
%   (x_v - lo_v >= 0, up_v - x_v >= 0), and E, f.
%
%   Errors (identifier ox_sdp:<reason>):
%     badProblem   prob is not a scalar struct
%     missingField layout or c is missing
%     badLayout    layout is not a vector of non-negative integers of the
%                  length its counts give
%     badCost      c is not a real finite N x 1 vector
%     badLmi       lmi is not a cell of structs with oxcore's term fields
%     badConstTerm constTerm is not a real finite symmetric square matrix
%     badCounts    a count table does not fit the layout
%     badFactors   a factor input does not fit its counts and d
%     badAt        lmi{b}.At is not d^2 x N
%     badLp        lp.G is not nl x N or lp.h not nl x 1, or not finite
%     badEquality  E is not ne x N or f not ne x 1, or not finite
%     badBounds    lo, up not nScalar entries, NaN, lo = +Inf, up = -Inf, or lo >= up
%     badFloor     floor/ceil entries that do not fit (fields, block numbers,
%                  orders, bound sizes)
%     noCone       no inequality at all (no LMI, LP row or finite bound)

  if ~isstruct(prob) || ~isscalar(prob)
    error('ox_sdp:badProblem', 'ox_sdp: prob must be a scalar struct.');
  end
  for name = {'layout', 'c'}
    if ~isfield(prob, name{1})
      error('ox_sdp:missingField', 'ox_sdp: prob.%s is missing.', name{1});
    end
  end
  lay = prob.layout;
  if ~isnumeric(lay) || ~isreal(lay) || ~isvector(lay) || numel(lay) < 4 || ...
     any(~isfinite(lay(:))) || any(lay(:) < 0) || any(lay(:) ~= round(lay(:)))
    error('ox_sdp:badLayout', 'ox_sdp: layout must be a vector of non-negative integers.');
  end
  lay = double(lay(:)');
  nSym = lay(1); nSkew = lay(2); nRect = lay(3); nScalar = lay(4);
  if numel(lay) ~= 4 + nSym + nSkew + 2 * nRect
    error('ox_sdp:badLayout', 'ox_sdp: layout has %d entries, its counts give %d.', ...
          numel(lay), 4 + nSym + nSkew + 2 * nRect);
  end
  symOrd = lay(4 + (1:nSym));
  skewOrd = lay(4 + nSym + (1:nSkew));
  rectRows = lay(4 + nSym + nSkew + (1:nRect));
  rectCols = lay(4 + nSym + nSkew + nRect + (1:nRect));
  lens = [symOrd .* (symOrd + 1) / 2, skewOrd .* (skewOrd - 1) / 2, rectRows .* rectCols, ones(1, nScalar)];
  N = sum(lens);
  starts = cumsum([0, lens(1:end - 1)]);
  c = prob.c;
  if ~isnumeric(c) || ~isreal(c) || ~same_size(c, [N 1]) || any(~isfinite(c))
    error('ox_sdp:badCost', 'ox_sdp: c must be a real finite %d x 1 vector.', N);
  end
  P.N = N;
  P.c = full(double(c));
  P.layout = lay;
  P.scalarOffset = N - nScalar;

  % LMI blocks.
  lmi = {};
  if isfield(prob, 'lmi'), lmi = prob.lmi; end
  if isstruct(lmi), lmi = num2cell(lmi); end
  if ~iscell(lmi)
    error('ox_sdp:badLmi', 'ox_sdp: prob.lmi must be a cell of structs.');
  end
  blk = struct('d', {}, 'vars', {}, 'At', {}, 'A0', {}, 'args', {}, 'lens', {}, 'kind', {}, ...
               'symIndex', {}, 'skewIndex', {}, 'red', {});
  for b = 1:numel(lmi)
    blk(b) = lmi_block(lmi{b}, b, lay, symOrd, skewOrd, rectRows, rectCols, lens, starts, N);
  end
  P.nlmi = numel(blk);

  % LP rows, then the bound rows.
  G = sparse(0, N); h = zeros(0, 1);
  if isfield(prob, 'lp') && ~isempty(prob.lp)
    lp = prob.lp;
    if ~isstruct(lp) || ~isfield(lp, 'G') || ~isfield(lp, 'h')
      error('ox_sdp:badLp', 'ox_sdp: prob.lp must be a struct with fields G and h.');
    end
    G = lp.G; h = lp.h;
    if isempty(h) && isempty(G), G = sparse(0, N); h = zeros(0, 1); end
    if ~isnumeric(G) || ~isreal(G) || size(G, 2) ~= N || ~isnumeric(h) || ~isreal(h) || ...
       ~same_size(h, [size(G, 1), 1]) || ~all_finite(G) || any(~isfinite(h))
      error('ox_sdp:badLp', 'ox_sdp: lp.G must be nl x %d and lp.h nl x 1, real and finite.', N);
    end
  end
  P.nlp = size(G, 1);
  lo = []; up = [];
  if isfield(prob, 'lo'), lo = prob.lo; end
  if isfield(prob, 'up'), up = prob.up; end
  if isempty(lo), lo = -Inf(nScalar, 1); end
  if isempty(up), up = Inf(nScalar, 1); end
  if ~isnumeric(lo) || ~isnumeric(up) || numel(lo) ~= nScalar || numel(up) ~= nScalar || ...
     any(isnan(lo(:))) || any(isnan(up(:))) || any(lo(:) == Inf) || any(up(:) == -Inf) || ...
     any(lo(:) >= up(:))
    error('ox_sdp:badBounds', ...
          'ox_sdp: lo and up must hold %d entries each with lo < up (+-Inf for none).', nScalar);
  end
  lo = double(lo(:)); up = double(up(:));
  iLo = find(isfinite(lo)); iUp = find(isfinite(up));
  nBnd = numel(iLo) + numel(iUp);
  Gb = sparse(1:nBnd, P.scalarOffset + [iLo; iUp], [ones(numel(iLo), 1); -ones(numel(iUp), 1)], nBnd, N);
  P.G = [sparse(double(G)); Gb];
  P.h = [full(double(h)); -lo(iLo); up(iUp)];
  P.iLo = iLo; P.iUp = iUp;
  P.nScalar = nScalar;

  % Equalities.
  E = sparse(0, N); f = zeros(0, 1);
  if isfield(prob, 'E') && ~isempty(prob.E), E = prob.E; end
  if isfield(prob, 'f') && ~isempty(prob.f), f = prob.f; end
  if ~isnumeric(E) || ~isreal(E) || size(E, 2) ~= N || ~isnumeric(f) || ~isreal(f) || ...
     numel(f) ~= size(E, 1) || ~all_finite(E) || any(~isfinite(f(:)))
    error('ox_sdp:badEquality', 'ox_sdp: E must be ne x %d and f ne x 1, real and finite.', N);
  end
  P.E = sparse(double(E));
  P.f = full(double(f(:)));

  % Hermitian bounds: each one more block of order 2n (the real form), its
  % Schur part from oxfloor or oxceil.
  for kind = {'floor', 'ceil'}
    if ~isfield(prob, kind{1}) || isempty(prob.(kind{1})), continue; end
    hb = prob.(kind{1});
    if ~isstruct(hb)
      error('ox_sdp:badFloor', 'ox_sdp: prob.%s must be a struct array.', kind{1});
    end
    for t = 1:numel(hb)
      blk(end + 1) = herm_block(hb(t), kind{1}, t, lay, symOrd, skewOrd, starts, lens, nSym);  %#ok<AGROW>
    end
  end
  P.nb = numel(blk);

  if P.nb == 0 && size(P.G, 1) == 0
    error('ox_sdp:noCone', 'ox_sdp: the problem has no inequality (no LMI, LP row or bound).');
  end

  % Everything fits: the missing At from oxcore itself (oxfloor, oxceil for
  % the Hermitian bounds).
  for b = 1:P.nb
    if isempty(blk(b).At), blk(b).At = form_At(blk(b), opts); end
  end
  % A scalar variable of cost 0 that only one LMI block holds, with a
  % semidefinite coefficient F of rank r < d: any Z of the dual has
  % <F, Z> = 0, so Z = Q W Q' with Q a basis of F's null space, and the
  % primal infimum is that of the block Q' A(x) Q >= 0 without the variable
  % (which grows without bound towards it: gpp's F = e e'). The block is
  % reduced to order d - r; ox_sdp_run gives the variable back afterwards.
  nIn = zeros(N, 1);                   % blocks per variable
  for b = 1:P.nb, nIn(blk(b).vars) = nIn(blk(b).vars) + 1; end
  inGE = full(any(P.G ~= 0, 1) | any(P.E ~= 0, 1))';
  for b = 1:P.nlmi
    blk(b) = reduce_block(blk(b), P.c, nIn, inGE);
  end
  % Small LMI blocks packed into block-diagonal groups (pack_blocks).
  [blk, P.pack] = pack_blocks(blk, P.nlmi);
  P.nlmiOrig = P.nlmi;
  P.nlmi = numel(P.pack);
  P.nb = numel(blk);
  P.blk = blk;

  % Variables that no inequality touches: with no equality on them either
  % the cost alone decides (c_v ~= 0: unbounded); else they go through the
  % equalities (the Schur complement then has a small indefinite part).
  used = false(N, 1);
  for b = 1:P.nb, used(blk(b).vars) = true; end
  used(any(P.G ~= 0, 1)) = true;
  P.free = find(~used);
  P.inE = any(P.E ~= 0, 1)';
end

function [out, pack] = pack_blocks(blk, nlmi)
% Small LMI blocks (order at most 16, scalar variables only, not reduced)
% packed, in their order, into groups of order at most 64 and at least 4
% blocks: a group is the
% one LMI blkdiag(A_b(x)) >= 0, with the same solutions, the same dual
% (its diagonal blocks) and one oxcore call and one set of d x d
% operations per iteration instead of one per block (truss2: 34 blocks of
% order 4 in 3 groups). pack{g} has one row [block, offset, order] per
% block in group g; ox_sdp_run unpacks the dual matrices at the end.
  out = blk; pack = {};
  if nlmi == 0, return; end
  small = false(1, nlmi);
  for b = 1:nlmi
    a = blk(b).args;
    small(b) = blk(b).d <= 16 && isempty(blk(b).red) && sum(a{1}(1:3)) == 0;
  end
  groups = {};
  cur = []; curD = 0;
  for b = 1:nlmi
    if small(b) && curD + blk(b).d <= 64
      cur(end + 1) = b; curD = curD + blk(b).d;  %#ok<AGROW>
      continue;
    end
    if ~isempty(cur), groups{end + 1} = cur; end  %#ok<AGROW>
    cur = []; curD = 0;
    if small(b)
      cur = b; curD = blk(b).d;
    else
      groups{end + 1} = b;  %#ok<AGROW>
    end
  end
  if ~isempty(cur), groups{end + 1} = cur; end
  out = blk(1:numel(groups));          % overwritten below; keeps the fields
  pack = cell(1, numel(groups));
  % Fewer than 4 blocks stay apart: the saving is small there, and the
  % rounding of the packed group moved hinf3's best point (it stalls) from
  % 2.4e-7 to 1.7e-6 off the reference.
  split = {};
  for g = 1:numel(groups)
    if numel(groups{g}) < 4, split = [split, num2cell(groups{g})]; else, split{end + 1} = groups{g}; end  %#ok<AGROW>
  end
  groups = split;
  for g = 1:numel(groups)
    m = groups{g};
    if numel(m) == 1
      out(g) = blk(m);
      pack{g} = [m, 0, blk(m).d];
    else
      [out(g), pack{g}] = merge_blocks(blk(m), m);
    end
  end
  out = [out, blk(nlmi + 1:end)];
end

function [G, tab] = merge_blocks(mem, idx)
% One LMI block of the blocks mem (scalar variables only): the union of
% their variables, At and the constant term block-diagonal, the scalar
% columns of each variable stacked block after block with zero rows
% outside the block.
  ds = [mem.d];
  off = [0, cumsum(ds(1:end - 1))];
  D = sum(ds);
  tab = [idx(:), off(:), ds(:)];
  vars = vertcat(mem.vars);
  seen = false(max([vars; 0]), 1); seen(vars) = true;
  vars = find(seen);                 % unique(vars) without the m-file
  nv = numel(vars);
  A0 = zeros(D);
  I = []; J = []; V = [];
  counts = zeros(nv, 2);
  where = zeros(max([vars; 0]), 1);   % position of a variable in vars
  where(vars) = 1:nv;
  Uc = cell(1, numel(mem)); Wc = Uc; ku = Uc; kw = Uc;
  for k = 1:numel(mem)
    B = mem(k);
    d = B.d; o = off(k);
    r = o + (1:d);
    A0(r, r) = B.A0;
    pos = where(B.vars);
    [ii, jj, vv] = find(B.At);
    li = mod(ii(:) - 1, d) + 1; lj = (ii(:) - li) / d + 1;
    I = [I; (o + li) + (o + lj - 1) * D]; J = [J; pos(jj(:))]; V = [V; vv(:)];  %#ok<AGROW>
    a = B.args;
    cnt = a{16};
    counts(pos, :) = counts(pos, :) + cnt;
    % Columns with their variable's position and the block as sort keys.
    Uc{k} = zeros(D, size(a{17}, 2)); Uc{k}(r, :) = a{17};
    Wc{k} = zeros(D, size(a{18}, 2)); Wc{k}(r, :) = a{18};
    ku{k} = [repeat(pos, cnt(:, 1)), k + zeros(sum(cnt(:, 1)), 1)];
    kw{k} = [repeat(pos, cnt(:, 2)), k + zeros(sum(cnt(:, 2)), 1)];
  end
  U = [zeros(D, 0), Uc{:}]; W = [zeros(D, 0), Wc{:}];
  ku = vertcat(zeros(0, 2), ku{:}); kw = vertcat(zeros(0, 2), kw{:});
  % Ordered by variable, then block (a stable sort of one integer key).
  nm = numel(mem) + 1;
  [~, ou] = sort(ku(:, 1) * nm + ku(:, 2)); [~, ow] = sort(kw(:, 1) * nm + kw(:, 2));
  U = U(:, ou); W = W(:, ow);
  a = mem(1).args;
  for k = [3 4 5 6 9 10 13 14], a{k} = zeros(0, D); end
  a{1} = [0 0 0 nv];
  a{16} = counts;
  a{17} = U; a{18} = W;
  a{19} = zeros(nv, 1);
  a{20} = [U, W]; a{21} = a{20}';
  a{22} = A0;
  G = mem(1);
  G.d = D;
  G.vars = vars;
  G.At = sparse(I, J, V, D * D, nv);
  G.A0 = A0;
  G.args = a;
  G.lens = [0, 0, 0, nv];
end

function r = repeat(v, n)
% v(k) repeated n(k) times, as a column (repelem without its argument
% handling, which cost more than the rest of merge_blocks).
  v = v(:); n = n(:);
  keep = n > 0;
  v = v(keep); n = n(keep);
  r = zeros(sum(n), 1);
  if isempty(r), return; end
  r(cumsum([1; n(1:end - 1)])) = 1;
  r = v(cumsum(r));
end

function B = reduce_block(B, c, nIn, inGE)
% Facial reduction of LMI block B by the first variable it qualifies for
% (see above); B.red keeps what undoes it. nIn counts the blocks of each
% variable, inGE marks the variables of the LP rows, bounds and equalities.
  a = B.args;
  if B.args{1}(1) + B.args{1}(2) + B.args{1}(3) > 0, return; end   % scalar variables only
  counts = a{16};
  if isempty(counts), return; end
  inOthers = inGE | nIn > 1;          % read for the variables of B only
  cum = [0; cumsum(counts(:, 1))];
  for j = 1:numel(B.vars)
    v = B.vars(j);
    if c(v) ~= 0 || inOthers(v) || counts(j, 2) > 0 || counts(j, 1) == 0
      continue;
    end
    U = a{17}(:, cum(j) + 1:cum(j + 1));
    [Qf, Sf] = svd(U);
    sv = diag(Sf(1:min(size(Sf)), 1:min(size(Sf))));
    r = sum(sv > 1e-12 * max(sv));
    if r >= B.d, continue; end
    Q = Qf(:, r + 1:end);
    keep = [1:j - 1, j + 1:numel(B.vars)];
    colsKeep = true(1, size(a{17}, 2)); colsKeep(cum(j) + 1:cum(j + 1)) = false;
    red.var = v; red.Q = Q; red.P = Qf(:, 1:r); red.F = U * U'; red.A0 = B.A0; red.At = B.At;
    red.vars = B.vars; red.d = B.d;
    d2 = size(Q, 2);
    B.A0 = Q' * B.A0 * Q; B.A0 = (B.A0 + B.A0') / 2;
    At = zeros(d2 * d2, numel(keep));
    for t = 1:numel(keep)
      X = Q' * reshape(full(B.At(:, keep(t))), B.d, B.d) * Q;
      At(:, t) = X(:);
    end
    B.At = At;                          % dense: Q' A_i Q fills in
    a{1}(4) = numel(keep);
    a{16} = counts(keep, :);
    a{17} = Q' * a{17}(:, colsKeep);
    a{18} = Q' * a{18};
    for k = [3 4 5 6 9 10 13 14], a{k} = zeros(0, d2); end
    a{19} = zeros(numel(keep), 1);
    a{20} = [a{17}, a{18}];
    a{21} = a{20}';
    a{22} = B.A0;
    B.args = a;
    B.vars = B.vars(keep);
    B.d = d2;
    B.red = red;
    return;
  end
end

function B = lmi_block(L, b, lay, symOrd, skewOrd, rectRows, rectCols, lens, starts, N)
% Checks LMI block b and restricts its oxcore inputs to the blocks and
% scalar variables that have terms in it.
  nSym = lay(1); nSkew = lay(2); nRect = lay(3); nScalar = lay(4);
  need = {'constTerm'};
  if ~isstruct(L) || ~isscalar(L) || ~isfield(L, need{1})
    error('ox_sdp:badLmi', 'ox_sdp: lmi{%d} must be a struct with at least constTerm.', b);
  end
  C = L.constTerm;
  if ~isnumeric(C) || ~isreal(C) || ndims(C) ~= 2 || size(C, 1) ~= size(C, 2) || ...
     isempty(C) || any(~isfinite(C(:)))
    error('ox_sdp:badConstTerm', 'ox_sdp: lmi{%d}.constTerm must be a real finite square matrix.', b);
  end
  C = full(double(C));
  d = size(C, 1);
  if norm(C - C', 'fro') > 1e-12 * max(1, norm(C, 'fro'))
    error('ox_sdp:badConstTerm', 'ox_sdp: lmi{%d}.constTerm is not symmetric.', b);
  end
  C = triu(C) + triu(C, 1)';
  % Every optional field read once (one isfield call for all, no helper
  % calls: this runs for every block, and truss2 has 34).
  names = {'symCounts', 'skewCounts', 'rectCounts', 'scalarCounts', 'symPlusFactors', ...
           'symMinusFactors', 'symPairLeft', 'symPairRight', 'skewPairLeft', 'skewPairRight', ...
           'rectPairLeft', 'rectPairRight', 'scalarPlusColumns', 'scalarMinusColumns'};
  has = isfield(L, names);
  val = cell(1, 14);
  for k = find(has), val{k} = L.(names{k}); end
  shapes = [nSym 3; nSkew 1; nRect 1; nScalar 2];
  absent = cellfun('isempty', val(1:4));
  for k = find(~absent | (shapes(:, 1)' > 0 & has(1:4)))
    t = val{k};
    if ~isnumeric(t) || ndims(t) ~= 2 || size(t, 1) ~= shapes(k, 1) || size(t, 2) ~= shapes(k, 2) || ...
       any(t(:) < 0) || any(t(:) ~= round(t(:)))
      error('ox_sdp:badCounts', 'ox_sdp: lmi{%d}: a count table is not %d x %d non-negative integers.', ...
            b, shapes(k, 1), shapes(k, 2));
    end
  end
  for k = find(absent)
    val{k} = zeros(shapes(k, :));
  end
  symCounts = double(val{1}); skewCounts = double(val{2}(:));
  rectCounts = double(val{3}(:)); scalarCounts = double(val{4});
  so = symOrd(:); ko = skewOrd(:); rp = rectRows(:); rq = rectCols(:);
  want = [sum(symCounts(:, 1) .* so), sum(symCounts(:, 2) .* so), sum(symCounts(:, 3) .* so), ...
          sum(symCounts(:, 3) .* so), sum(skewCounts .* ko), sum(skewCounts .* ko), ...
          sum(rectCounts .* rp), sum(rectCounts .* rq)];
  F = cell(1, 8);
  none = want == 0 & cellfun('isempty', val(5:12));   % absent: 0 x d
  F(none) = {zeros(0, d)};
  for k = find(~none)
    v = val{4 + k};
    if isempty(v) && want(k) == 0
      F{k} = zeros(0, d);
      continue;
    end
    if ~isnumeric(v) || ~isreal(v) || ndims(v) ~= 2 || size(v, 1) ~= want(k) || size(v, 2) ~= d || ...
       any(~isfinite(v(:)))
      error('ox_sdp:badFactors', 'ox_sdp: lmi{%d}.%s must be a real finite %d x %d matrix.', ...
            b, names{4 + k}, want(k), d);
    end
    F{k} = full(double(v));
  end
  nP = sum(scalarCounts(:, 1)); nM = sum(scalarCounts(:, 2));
  U = val{13}; W = val{14};
  if ~has(13) || (isempty(U) && nP == 0), U = zeros(d, 0); end
  if ~has(14) || (isempty(W) && nM == 0), W = zeros(d, 0); end
  if ~isnumeric(U) || ~isreal(U) || size(U, 2) ~= nP || size(U, 1) < d || any(~isfinite(U(:))) || ...
     ~isnumeric(W) || ~isreal(W) || size(W, 2) ~= nM || size(W, 1) < d || any(~isfinite(W(:)))
    error('ox_sdp:badFactors', ...
          'ox_sdp: lmi{%d}: scalar columns must be d x %d (added) and d x %d (subtracted).', b, nP, nM);
  end
  U = full(double(U(1:d, :))); W = full(double(W(1:d, :)));

  % The blocks and variables with terms here, and their packed positions.
  keepS = find(any(symCounts > 0, 2))';
  keepK = find(skewCounts > 0)';
  keepR = find(rectCounts > 0)';
  keepV = find(any(scalarCounts > 0, 2))';
  vars = zeros(0, 1);
  for q = [keepS, nSym + keepK, nSym + nSkew + keepR]
    vars = [vars; starts(q) + (1:lens(q))'];  %#ok<AGROW>
  end
  vars = [vars; starts(nSym + nSkew + nRect + keepV)' + 1];   % scalars: one entry each
  subLay = [numel(keepS), numel(keepK), numel(keepR), numel(keepV), symOrd(keepS), skewOrd(keepK), ...
            rectRows(keepR), rectCols(keepR)];
  V = [U, W];
  nv = numel(vars);
  NSb = sum(symOrd(keepS) .* (symOrd(keepS) + 1) / 2);
  NKb = sum(skewOrd(keepK) .* (skewOrd(keepK) - 1) / 2);
  NRb = sum(rectRows(keepR) .* rectCols(keepR));
  args = {subLay, symCounts(keepS, :), F{1}, F{2}, F{3}, ...
          F{4}, zeros(NSb, 1), skewCounts(keepK), F{5}, F{6}, ...
          zeros(NKb, 1), rectCounts(keepR), F{7}, F{8}, zeros(NRb, 1), ...
          scalarCounts(keepV, :), U, W, zeros(numel(keepV), 1), V, V', C, [0 1]};
  if isempty(keepS), args{2} = zeros(0, 3); end
  if isempty(keepV), args{16} = zeros(0, 2); end

  At = [];
  if isfield(L, 'At') && ~isempty(L.At)
    At = L.At;
    if ~isnumeric(At) || ~isreal(At) || ~same_size(At, [d * d, N]) || ~all_finite(At)
      error('ox_sdp:badAt', 'ox_sdp: lmi{%d}.At must be a real finite %d x %d matrix.', b, d * d, N);
    end
    At = sparse(double(At(:, vars)));
  end
  B.d = d;
  B.vars = vars;
  B.At = At;
  B.A0 = C;
  B.args = args;
  B.lens = [NSb, NKb, NRb, numel(keepV)];
  B.kind = 'lmi';
  B.symIndex = 0;
  B.skewIndex = 0;
  B.red = [];
end

function B = herm_block(h, kind, t, lay, symOrd, skewOrd, starts, lens, nSym)
% Checks Hermitian bound t of prob.floor or prob.ceil: X + iY >= L (floor)
% or <= U (ceil) on the symmetric block symIndex and the skew block
% skewIndex of the same order n; the block of order 2n is
% [Qs, Qk; -Qk, Qs] with Qs = X - Lsym, Qk = Y' - Lskew (floor) or
% Qs = Usym - X, Qk = Uskew - Y' (ceil), Lskew / Uskew skew from their
% strict upper triangles.
  if strcmp(kind, 'floor'), names = {'Lsym', 'Lskew'}; sg = 1; else, names = {'Usym', 'Uskew'}; sg = -1; end
  need = [{'symIndex', 'skewIndex'}, names];
  if ~all(isfield(h, need))
    error('ox_sdp:badFloor', 'ox_sdp: prob.%s(%d) needs the fields %s.', kind, t, strjoin(need, ', '));
  end
  si = h.symIndex; ki = h.skewIndex;
  nSkew = lay(2);
  if ~isnumeric(si) || ~isscalar(si) || si ~= round(si) || si < 1 || si > nSym || ...
     ~isnumeric(ki) || ~isscalar(ki) || ki ~= round(ki) || ki < 1 || ki > nSkew
    error('ox_sdp:badFloor', 'ox_sdp: prob.%s(%d): symIndex must be 1..%d and skewIndex 1..%d.', ...
          kind, t, nSym, nSkew);
  end
  n = symOrd(si);
  if skewOrd(ki) ~= n
    error('ox_sdp:badFloor', 'ox_sdp: prob.%s(%d): the symmetric block has order %d, the skew block %d.', ...
          kind, t, n, skewOrd(ki));
  end
  Ls = h.(names{1}); Lk = h.(names{2});
  if ~isnumeric(Ls) || ~isnumeric(Lk) || ~isreal(Ls) || ~isreal(Lk) || size(Ls, 1) < n || ...
     size(Ls, 2) < n || size(Lk, 1) ~= size(Ls, 1) || size(Lk, 2) < n || ...
     any(~isfinite(Ls(:))) || any(~isfinite(Lk(:)))
    error('ox_sdp:badFloor', 'ox_sdp: prob.%s(%d): %s and %s must be real finite with %d rows and columns.', ...
          kind, t, names{1}, names{2}, n);
  end
  Ls = full(double(Ls(1:n, 1:n))); Lk = full(double(Lk(1:n, 1:n)));
  Ls = triu(Ls) + triu(Ls, 1)';
  Lk = triu(Lk, 1) - triu(Lk, 1)';
  B.d = 2 * n;
  qx = starts(si) + (1:lens(si))';
  qy = starts(nSym + ki) + (1:lens(nSym + ki))';
  B.vars = [qx; qy];
  B.At = [];
  B.A0 = -sg * [Ls, Lk; -Lk, Ls];
  B.args = {};
  B.lens = [];
  B.kind = kind;
  B.symIndex = si;
  B.skewIndex = ki;
  B.red = [];
end

function At = herm_At(B)
% The columns of a Hermitian bound's block [Qs, Qk; -Qk, Qs]: an entry
% x(r, c) of X puts E_rc + E_cr (E_rr on the diagonal) into both Qs, an
% entry y(r, c), r > c, of Y puts Y' = E_cr - E_rc into Qk; negated for
% an upper bound.
  n = B.d / 2;
  sg = 1;
  if strcmp(B.kind, 'ceil'), sg = -1; end
  [cx, rx] = find(triu(true(n)));          % x(r, c), r >= c, column by column
  ord = sortrows([cx, rx]); c0 = ord(:, 1); r0 = ord(:, 2);
  [cy, ry] = find(triu(true(n), 1));
  ordy = sortrows([cy, ry]); c1 = ordy(:, 1); r1 = ordy(:, 2);
  d = 2 * n;
  at = @(i, j) i + (j - 1) * d;
  nx = numel(r0); ny = numel(r1);
  I = []; J = []; V = [];
  for k = 1:nx
    r = r0(k); c = c0(k);
    idx = unique([at(r, c), at(c, r), at(n + r, n + c), at(n + c, n + r)]);
    I = [I, idx]; J = [J, k + zeros(size(idx))]; V = [V, sg + zeros(size(idx))];  %#ok<AGROW>
  end
  for k = 1:ny
    r = r1(k); c = c1(k);
    % Y' has +1 at (c, r) and -1 at (r, c); Qk sits at the top right, -Qk
    % at the bottom left.
    I = [I, at(c, n + r), at(r, n + c), at(n + c, r), at(n + r, c)];  %#ok<AGROW>
    J = [J, nx + k + zeros(1, 4)];  %#ok<AGROW>
    V = [V, sg * [1, -1, -1, 1]];  %#ok<AGROW>
  end
  At = sparse(I, J, V, d * d, nx + ny);
end

function At = form_At(B, opts)
% Column j: A(e_j) - A(0) over the block's own variables (oxcore with
% control [1 0]: A alone); a Hermitian bound's from its structure.
  if ~strcmp(B.kind, 'lmi')
    At = herm_At(B);
    return;
  end
  a = B.args;
  d = B.d;
  nv = numel(B.vars);
  lensK = B.lens;
  a{23} = [1 0];
  cols = cell(1, nv);
  valSlots = [7, 11, 15, 19];
  cum = [0, cumsum(lensK)];
  A0 = opts.oxcore(a{:});
  for j = 1:nv
    k = find(j > cum(1:4) & j <= cum(2:5), 1);
    e = zeros(lensK(k), 1);
    e(j - cum(k)) = 1;
    a{valSlots(k)} = e;
    Aj = opts.oxcore(a{:});
    a{valSlots(k)} = zeros(lensK(k), 1);
    cols{j} = sparse(Aj(:) - A0(:));
  end
  At = [sparse(d * d, 0), cols{:}];
end

function ok = all_finite(A)
% Whether every stored entry of A is finite (nonzeros is an m-file).
  [~, ~, v] = find(A);
  ok = all(isfinite(v));
end

function ok = same_size(A, sz)
% size(A) == sz for a matrix (isequal is an interpreted function, and this
% runs for every block).
  ok = ndims(A) == 2 && size(A, 1) == sz(1) && size(A, 2) == sz(2);
end
