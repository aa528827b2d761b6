function file = ox_write_sdpa(prob, file)
% OX_WRITE_SDPA  Write a compiled problem to a file in SDPA sparse format.
%
%   file = ox_write_sdpa(prob, file)
%   file = ox_write_sdpa(prob)
%
%   Writes the solver's problem struct (what ox_compile, ox_sdpa and
%   ox_read_sdpa return; its fields are listed in ox_sdp's help) as a .dat-s
%   file that any solver reading SDPA sparse files can take, and returns the
%   file name. Without a name the file is a new temporary one ending in
%   .dat-s (delete it when done).
%
%   The file's problem is
%     minimise c' * x  subject to  x_1 F_1 + ... + x_m F_m - F_0 >= 0,
%   the problem of prob itself, with the same cost and the same x: the m
%   variables are the entries of the packed vector x in the modules' order
%   (symmetric blocks, skew blocks, rectangular blocks, scalars; see ox_sdp
%   and ox_compile), so a solution read back indexes prob directly. A
%   problem that ox_compile put in dual form (info.form = 'dual' of ox_sdp;
%   the struct has the field builder) is written as that dual: x is then
%   the builder's equality multipliers and the primal-form matrix variable
%   is the dual matrix of the file's LMI, the small problem a peer solver
%   takes too; ox_compile(P, 'written') writes the problem as written.
%   Blocks, in this order:
%     one block per LMI           F_0 = -constTerm, F_k the coefficient of
%                                 x_k, formed from the factors term by term
%                                 (sparse: a product of factor rows per
%                                 entry, never a dense d x d per variable);
%                                 an LMI that holds At (ox_sdpa and
%                                 ox_read_sdpa give one) is written from At,
%                                 which holds the data exactly where the
%                                 factors hold square roots
%     one per floor, then ceil    the block [Qs, Qk; -Qk, Qs] of order 2n of
%                                 that Hermitian bound (see ox_sdp)
%     one diagonal block, last    the LP rows h + G x >= 0, then every
%                                 equality e' x = f as the two rows
%                                 e' x - f >= 0 and f - e' x >= 0, then the
%                                 finite lower bounds x_v - lo_v >= 0, then
%                                 the finite upper bounds up_v - x_v >= 0
%   The format has no equality: the pair of rows says it, but leaves the
%   diagonal block without an interior; solvers that start from an
%   infeasible point take it (CSDP, SDPA), others may slow down or end
%   inaccurate on it. A strict bound lo < x_v is written as x_v - lo >= 0.
%   An LMI or a Hermitian bound of order 0 constrains nothing and is left
%   out (the format has no block of size 0). Numbers are written with 17
%   significant digits, so ox_read_sdpa reads
%   the same doubles back; entries that are exactly zero are left out.
%
%   Errors:
%     ox_write_sdpa:badInput     file is not a character vector
%     ox_write_sdpa:notCompiled  prob is a builder problem: ox_compile it first
%     ox_write_sdpa:badProblem   prob is not a compiled problem (a field
%                                missing, or of a size that does not fit
%                                the layout; the message names it)
%     ox_write_sdpa:noCone       the problem has no block at all to write
%     ox_write_sdpa:notWritable  the file cannot be opened for writing
%
%   Example: the largest eigenvalue of M as min t subject to t I - M >= 0,
%   written out and read back
%     M = [2 1 0; 1 3 1; 0 1 4];
%     f = ox_write_sdpa(ox_sdpa(1, {sparse(M), speye(3)}, 3));
%     [t, info] = ox_sdp(ox_read_sdpa(f));    % t is max(eig(M))
%     delete(f);
%
%   See also OX_READ_SDPA, OX_COMPILE, OX_SDP, OX_SDPA.

  if nargin < 1
    error('ox_write_sdpa:badProblem', 'ox_write_sdpa: give the problem struct: ox_write_sdpa(prob, file).');
  end
  if nargin < 2 || (isnumeric(file) && isempty(file))
    file = [tempname() '.dat-s'];
  end
  if ~ischar(file) || size(file, 1) ~= 1
    error('ox_write_sdpa:badInput', 'ox_write_sdpa: the file name must be a character vector.');
  end
  lay = layoutOf(prob);
  N = lay.N;
  c = prob.c;
  need(isnumeric(c) && isreal(c) && numel(c) == N, ...
       'prob.c must be a real vector of N = %d entries (the layout''s packed length).', N);

  blocks = {};   % per block: {size, [k i j v] rows (k from 0)}
  lmi = {};
  if isfield(prob, 'lmi') && ~isempty(prob.lmi)
    lmi = prob.lmi;
    need(iscell(lmi) || isstruct(lmi), 'prob.lmi must be a cell of structs.');
  end
  for b = 1:numel(lmi)
    if iscell(lmi)
      L = lmi{b};
    else
      L = lmi(b);
    end
    need(isstruct(L) && isscalar(L) && isfield(L, 'constTerm'), 'prob.lmi{%d} must be a struct with constTerm.', b);
    d = size(L.constTerm, 1);
    need(isnumeric(L.constTerm) && isreal(L.constTerm) && ismatrix(L.constTerm) && size(L.constTerm, 2) == d, ...
         'prob.lmi{%d}.constTerm must be a real square matrix.', b);
    if d == 0
      continue;   % an LMI of order 0 constrains nothing (and SDPA has no block of size 0)
    end
    if isfield(L, 'At') && ~isempty(L.At)
      need(isnumeric(L.At) && isreal(L.At) && isequal(size(L.At), [d * d, N]), ...
           'prob.lmi{%d}.At must be d^2 x N = %d x %d.', b, d * d, N);
      At = sparse(double(L.At));
    else
      At = lmiAt(L, lay, d, b);
    end
    blocks{end + 1} = {d, finite(blockEntries(-double(L.constTerm), At, d), 'prob.lmi{%d}', b)};   %#ok<AGROW>
  end
  for side = {'floor', 'ceil'}
    if ~isfield(prob, side{1}) || isempty(prob.(side{1}))
      continue;
    end
    H = prob.(side{1});
    need(isstruct(H), 'prob.%s must be a struct array.', side{1});
    for t = 1:numel(H)
      [F0, At, n2] = hermBlock(H(t), lay, strcmp(side{1}, 'floor'), t);
      if n2 > 0
        blocks{end + 1} = {n2, finite(blockEntries(F0, At, n2), 'prob.%s(%d)', side{1}, t)};   %#ok<AGROW>
      end
    end
  end

  % The diagonal block: rows D x - d0 >= 0.
  D = sparse(0, N);
  d0 = zeros(0, 1);
  if isfield(prob, 'lp') && ~isempty(prob.lp)
    lp = prob.lp;
    need(isstruct(lp) && isfield(lp, 'G') && isfield(lp, 'h'), 'prob.lp must be a struct with G and h.');
    if ~isempty(lp.G) || ~isempty(lp.h)
      need(isnumeric(lp.G) && isreal(lp.G) && size(lp.G, 2) == N && numel(lp.h) == size(lp.G, 1), ...
           'prob.lp.G must be nl x N (N = %d) and prob.lp.h nl x 1.', N);
      D = [D; sparse(double(lp.G))];
      d0 = [d0; -double(full(lp.h(:)))];
    end
  end
  E = field(prob, 'E');
  f = field(prob, 'f');
  if ~isempty(E) || ~isempty(f)
    need(isnumeric(E) && isreal(E) && size(E, 2) == N && numel(f) == size(E, 1), ...
         'prob.E must be ne x N (N = %d) and prob.f ne x 1.', N);
    E = sparse(double(E));
    f = double(full(f(:)));
    D = [D; E; -E];
    d0 = [d0; f; -f];
  end
  for side = {'lo', 'up'}
    v = field(prob, side{1});
    if isempty(v)
      continue;
    end
    need(isnumeric(v) && isreal(v) && numel(v) == lay.nScalar, ...
         'prob.%s must hold nScalar = %d entries (or be empty).', side{1}, lay.nScalar);
    need(~any(isnan(v(:))), 'prob.%s holds NaN; use -Inf or Inf for no bound.', side{1});
    at = find(isfinite(v(:)));
    sg = 1 - 2 * strcmp(side{1}, 'up');
    D = [D; sparse(1:numel(at), lay.scalarStart + at, sg, numel(at), N)];
    d0 = [d0; sg * double(v(at))];
  end
  if ~isempty(d0)
    [r, k, v] = find(D);
    [r0, ~, v0] = find(d0);
    rows = [zeros(numel(r0), 1), r0(:), r0(:), v0(:); k(:), r(:), r(:), v(:)];
    blocks{end + 1} = {-numel(d0), finite(rows, 'the LP rows, equalities and bounds')};
  end
  need(all(isfinite(c(:))), 'prob.c holds NaN or Inf.');
  if isempty(blocks)
    error('ox_write_sdpa:noCone', ['ox_write_sdpa: the problem has no LMI, bound, LP row or equality to ' ...
          'write; add a constraint before exporting.']);
  end

  nb = numel(blocks);
  sizes = cellfun(@(x) x{1}, blocks);
  all = cell(nb, 1);
  for b = 1:nb
    e = blocks{b}{2};
    all{b} = [e(:, 1), b * ones(size(e, 1), 1), e(:, 2:4)];
  end
  all = sortrows(vertcat(all{:}), [1 2 4 3]);

  fid = fopen(file, 'w');
  if fid < 0
    error('ox_write_sdpa:notWritable', 'ox_write_sdpa: %s cannot be opened for writing; give a file in a folder you can write to.', file);
  end
  name = '';
  if isfield(prob, 'name') && ischar(prob.name)
    name = prob.name;
  end
  fprintf(fid, '"%s written by ox_write_sdpa: %d variables, the packed x of the layout [%s]\n', ...
          name, N, strtrim(sprintf('%d ', lay.layout)));
  fprintf(fid, '%d = m\n%d = nBlocks\n', N, nb);
  fprintf(fid, '%s\n', strtrim(sprintf('%d ', sizes)));
  fprintf(fid, '%.17g ', full(double(c(:))));
  fprintf(fid, '\n');
  fprintf(fid, '%d %d %d %d %.17g\n', all.');
  if fclose(fid) ~= 0
    error('ox_write_sdpa:notWritable', 'ox_write_sdpa: %s could not be written completely.', file);
  end
end

function need(cond, fmt, varargin)
  if ~cond
    error('ox_write_sdpa:badProblem', ['ox_write_sdpa: ' fmt], varargin{:});
  end
end

function rows = finite(rows, what, varargin)
  need(all(isfinite(rows(:, end))), [what ' hold NaN or Inf.'], varargin{:});
end

function v = field(s, name)
  v = [];
  if isfield(s, name)
    v = s.(name);
  end
end

function lay = layoutOf(prob)
% The packed positions of the layout's blocks (0-based starts).
  if isstruct(prob) && isfield(prob, 'type') && isequal(prob.type, 'ox_problem')
    error('ox_write_sdpa:notCompiled', ['ox_write_sdpa: prob is a builder problem; write ' ...
          'ox_write_sdpa(ox_compile(P), file).']);
  end
  need(isstruct(prob) && isscalar(prob) && isfield(prob, 'layout') && isfield(prob, 'c'), ...
       'prob must be the solver''s problem struct (fields layout, c, lmi, ...), as ox_compile returns it.');
  L = double(prob.layout(:)');
  need(isnumeric(prob.layout) && numel(L) >= 4 && all(isfinite(L)) && all(L == fix(L)) && all(L >= 0), ...
       'prob.layout must be a vector of non-negative integers.');
  nSym = L(1); nSkew = L(2); nRect = L(3); nScalar = L(4);
  need(numel(L) == 4 + nSym + nSkew + 2 * nRect, 'prob.layout must have 4 + nSym + nSkew + 2 nRect = %d entries.', ...
       4 + nSym + nSkew + 2 * nRect);
  lay.layout = L;
  lay.symOrder = L(5:4 + nSym);
  lay.skewOrder = L(5 + nSym:4 + nSym + nSkew);
  lay.rectRows = L(5 + nSym + nSkew:4 + nSym + nSkew + nRect);
  lay.rectCols = L(5 + nSym + nSkew + nRect:end);
  counts = [lay.symOrder .* (lay.symOrder + 1) / 2, lay.skewOrder .* (lay.skewOrder - 1) / 2, ...
            lay.rectRows .* lay.rectCols];
  starts = cumsum([0, counts]);
  lay.symStart = starts(1:nSym);
  lay.skewStart = starts(nSym + 1:nSym + nSkew);
  lay.rectStart = starts(nSym + nSkew + 1:nSym + nSkew + nRect);
  lay.scalarStart = starts(end);
  lay.nScalar = nScalar;
  lay.N = starts(end) + nScalar;
end

function rows = blockEntries(F0, At, d)
% [k i j v] for the upper triangle of F_0 (k = 0) and of every column of At.
  [i, j, v] = find(triu(sparse(F0)));
  [r, k, w] = find(At);
  r0 = r(:) - 1;
  ii = mod(r0, d) + 1;
  jj = (r0 - ii + 1) / d + 1;
  up = ii <= jj;
  rows = [zeros(numel(i), 1), i(:), j(:), v(:); k(up), ii(up), jj(up), w(up)];
end

function M = part(L, name, cols, what, b)
% A factor matrix of an LMI, checked for its column count.
  M = zeros(0, cols);
  if isfield(L, name) && ~isempty(L.(name))
    M = double(L.(name));
    need(isnumeric(L.(name)) && isreal(M) && ismatrix(M) && size(M, 2) == cols, ...
         'prob.lmi{%d}.%s must have %d %s.', b, name, cols, what);
  end
end

function t = table(L, name, rows, cols, b)
  t = zeros(rows, cols);
  if isfield(L, name) && ~isempty(L.(name))
    t = double(L.(name));
    need(isequal(size(t), [rows cols]) && all(t(:) >= 0) && all(t(:) == fix(t(:))), ...
         'prob.lmi{%d}.%s must be a %d x %d table of counts.', b, name, rows, cols);
  end
end

function At = lmiAt(L, lay, d, b)
% vec of the coefficient of every x_k in the LMI (d^2 x N sparse), from its
% factors. Every term is written as S + S' with S a sum of products
% F(i, :)' * G(j, :) of factor rows (an added term L'XL as the pair (L, L/2),
% a subtracted one as (-K, K/2), a column u as (u', u'/2)), so each entry is
% the sum of the same numbers in both triangles.
  tr = {};
  nSym = numel(lay.symOrder);
  sc = table(L, 'symCounts', nSym, 3, b);
  Pl = part(L, 'symPlusFactors', d, 'columns', b);
  Mi = part(L, 'symMinusFactors', d, 'columns', b);
  Le = part(L, 'symPairLeft', d, 'columns', b);
  Ri = part(L, 'symPairRight', d, 'columns', b);
  need(size(Pl, 1) == sum(sc(:, 1) .* lay.symOrder(:)) && size(Mi, 1) == sum(sc(:, 2) .* lay.symOrder(:)) && ...
       size(Le, 1) == sum(sc(:, 3) .* lay.symOrder(:)) && size(Ri, 1) == size(Le, 1), ...
       'prob.lmi{%d}: the symmetric factors'' rows do not fit symCounts and the orders.', b);
  at = [0 0 0];
  for s = 1:nSym
    n = lay.symOrder(s);
    [I, J] = find(tril(ones(n)));
    p = lay.symStart(s) + (1:numel(I))';
    off = I ~= J;
    % X = E_ij + E_ji: the products (i, j) and (j, i), both to entry p.
    Ia = [I; J(off)]; Ja = [J; I(off)]; pa = [p; p(off)];
    terms = {Pl, 1, 0.5, 1; Mi, -1, 0.5, 2; Le, 1, 1, 3};
    for q = 1:3
      for t = 1:sc(s, q)
        F = terms{q, 1}(at(q) + (1:n), :);
        if q == 3
          G = Ri(at(q) + (1:n), :);
        else
          G = F * terms{q, 3};
        end
        tr{end + 1} = products(terms{q, 2} * F, G, Ia, Ja, pa, ones(size(pa)), d);   %#ok<AGROW>
        at(q) = at(q) + n;
      end
    end
  end
  nSkew = numel(lay.skewOrder);
  kc = table(L, 'skewCounts', nSkew, 1, b);
  KL = part(L, 'skewPairLeft', d, 'columns', b);
  KR = part(L, 'skewPairRight', d, 'columns', b);
  need(size(KL, 1) == sum(kc .* lay.skewOrder(:)) && size(KR, 1) == size(KL, 1), ...
       'prob.lmi{%d}: the skew factors'' rows do not fit skewCounts and the orders.', b);
  at = 0;
  for s = 1:nSkew
    n = lay.skewOrder(s);
    [I, J] = find(tril(ones(n), -1));
    p = lay.skewStart(s) + (1:numel(I))';
    % Z = E_ij - E_ji.
    for t = 1:kc(s)
      F = KL(at + (1:n), :);
      G = KR(at + (1:n), :);
      tr{end + 1} = products(F, G, [I; J], [J; I], [p; p], [ones(size(p)); -ones(size(p))], d);   %#ok<AGROW>
      at = at + n;
    end
  end
  nRect = numel(lay.rectRows);
  rc = table(L, 'rectCounts', nRect, 1, b);
  RL = part(L, 'rectPairLeft', d, 'columns', b);
  RR = part(L, 'rectPairRight', d, 'columns', b);
  need(size(RL, 1) == sum(rc .* lay.rectRows(:)) && size(RR, 1) == sum(rc .* lay.rectCols(:)), ...
       'prob.lmi{%d}: the rectangular factors'' rows do not fit rectCounts and the sizes.', b);
  atL = 0; atR = 0;
  for s = 1:nRect
    nr = lay.rectRows(s); ncol = lay.rectCols(s);
    [I, J] = ndgrid(1:nr, 1:ncol);
    p = lay.rectStart(s) + (1:nr * ncol)';
    for t = 1:rc(s)
      F = RL(atL + (1:nr), :);
      G = RR(atR + (1:ncol), :);
      tr{end + 1} = products(F, G, I(:), J(:), p, ones(size(p)), d);   %#ok<AGROW>
      atL = atL + nr; atR = atR + ncol;
    end
  end
  nScalar = lay.nScalar;
  cc = table(L, 'scalarCounts', nScalar, 2, b);
  if isfield(L, 'scalarPlusColumns') && ~isempty(L.scalarPlusColumns)
    U = double(L.scalarPlusColumns);
  else
    U = zeros(d, 0);
  end
  if isfield(L, 'scalarMinusColumns') && ~isempty(L.scalarMinusColumns)
    W = double(L.scalarMinusColumns);
  else
    W = zeros(d, 0);
  end
  need(size(U, 1) == d && size(W, 1) == d && size(U, 2) == sum(cc(:, 1)) && size(W, 2) == sum(cc(:, 2)), ...
       'prob.lmi{%d}: the scalar columns do not fit scalarCounts (d = %d rows each).', b, d);
  % Column t of [U, -W] belongs to scalar e: F row t is the column itself.
  owner = [repeat((1:nScalar)', cc(:, 1)); repeat((1:nScalar)', cc(:, 2))];
  F = [U, -W].';
  G = [U, W].' / 2;
  t = (1:size(F, 1))';
  if ~isempty(t)
    tr{end + 1} = products(F, G, t, t, lay.scalarStart + owner, ones(size(t)), d);
  end
  tr = vertcat(zeros(0, 3), tr{:});
  S = sparse(tr(:, 1), tr(:, 2), tr(:, 3), d * d, lay.N);
  At = symmetrised(S, d, lay.N);
end

function At = symmetrised(S, d, N)
% S + S' for every column of S (vec of d x d).
  [r, k, v] = find(S);
  r0 = r(:) - 1;
  i = mod(r0, d);
  j = (r0 - i) / d;
  At = sparse([r(:); j + i * d + 1], [k(:); k(:)], [v(:); v(:)], d * d, N);
end

function r = repeat(v, counts)
% v(t) counts(t) times, for column vectors (counts may hold zeros).
  v = v(:);
  counts = counts(:);
  r = zeros(sum(counts), 1);
  if isempty(r)
    return;
  end
  keep = counts > 0;
  v = v(keep);
  ends = cumsum(counts(keep));
  mark = zeros(ends(end), 1);
  mark([1; ends(1:end - 1) + 1]) = 1;
  r = v(cumsum(mark));
end

function tr = products(F, G, I, J, col, sg, d)
% Triplets (row of vec(d x d), column, value) of sg(t) F(I(t), :)' G(J(t), :)
% for every t, to column col(t): per t, the nonzeros of the two factor rows
% paired.
  T = numel(I);
  [kf, tf, vf] = find(sparse(F(I, :)).');
  [kg, tg, vg] = find(sparse(G(J, :)).');
  tf = tf(:); kf = kf(:); vf = vf(:); tg = tg(:); kg = kg(:); vg = vg(:);
  if isempty(tf) || isempty(tg)
    tr = zeros(0, 3);
    return;
  end
  ng = accumarray(tg, 1, [T 1]);
  startG = [0; cumsum(ng)];
  reps = ng(tf);
  qa = repeat((1:numel(tf))', reps);
  within = (1:numel(qa))' - repeat(cumsum(reps) - reps, reps);
  qb = startG(tf(qa)) + within;
  owner = tf(qa);
  tr = [kf(qa) + (kg(qb) - 1) * d, col(owner), vf(qa) .* vg(qb) .* sg(owner)];
end

function [F0, At, n2] = hermBlock(H, lay, isFloor, t)
% F_0 and the coefficients (vec of 2n x 2n) of a Hermitian bound's block
% [Qs, Qk; -Qk, Qs]: floor Qs = X - Lsym, Qk = Y' - Lskew; ceil
% Qs = Usym - X, Qk = Uskew - Y'. The bound matrices are read as the
% solver reads them: the upper triangle of the symmetric one, the strict
% upper triangle of the skew one.
  if isFloor
    names = {'floor', 'Lsym', 'Lskew'};
  else
    names = {'ceil', 'Usym', 'Uskew'};
  end
  need(all(isfield(H, {'symIndex', 'skewIndex', names{2}, names{3}})), ...
       'prob.%s(%d) needs symIndex, skewIndex, %s and %s.', names{1}, t, names{2}, names{3});
  s = H.symIndex; k = H.skewIndex;
  need(isscalar(s) && isscalar(k) && s >= 1 && s <= numel(lay.symOrder) && k >= 1 && k <= numel(lay.skewOrder) ...
       && s == fix(s) && k == fix(k) && lay.symOrder(s) == lay.skewOrder(k), ...
       'prob.%s(%d): symIndex and skewIndex must name a symmetric and a skew block of one order.', names{1}, t);
  n = lay.symOrder(s);
  Bs = double(H.(names{2}));
  Bk = double(H.(names{3}));
  need(isequal(size(Bs), [n n]) && isequal(size(Bk), [n n]), 'prob.%s(%d): %s and %s must be %d x %d.', ...
       names{1}, t, names{2}, names{3}, n, n);
  Bs = triu(Bs) + triu(Bs, 1).';
  Bk = triu(Bk, 1) - triu(Bk, 1).';
  n2 = 2 * n;
  sg = 1 - 2 * ~isFloor;   % X enters with +1 (floor) or -1 (ceil)
  % The constant part, C = [Qs, Qk; -Qk, Qs] at X = Y = 0, and F_0 = -C.
  C = -sg * [Bs, Bk; -Bk, Bs];
  F0 = -C;
  % X's packed entry (i, j), i >= j: E_ij + E_ji in both diagonal blocks.
  [I, J] = find(tril(ones(n)));
  p = lay.symStart(s) + (1:numel(I))';
  rs = [I; J; I + n; J + n];
  cs = [J; I; J + n; I + n];
  ps = [p; p; p; p];
  keep = [true(size(I)); I ~= J; true(size(I)); I ~= J];
  % Y's packed entry (i, j), i > j: Y' = E_ji - E_ij in Qk (top right),
  % -Qk bottom left.
  [I2, J2] = find(tril(ones(n), -1));
  q = lay.skewStart(k) + (1:numel(I2))';
  rk = [J2; I2; J2 + n; I2 + n];
  ck = [I2 + n; J2 + n; I2; J2];
  vk = [ones(size(q)); -ones(size(q)); -ones(size(q)); ones(size(q))];
  At = sparse([rs(keep) + (cs(keep) - 1) * n2; rk + (ck - 1) * n2], [ps(keep); q; q; q; q], ...
              sg * [ones(nnz(keep), 1); vk], n2 * n2, lay.N);
end
