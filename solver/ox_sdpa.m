function prob = ox_sdpa(c, F, blockSizes)
% OX_SDPA  Semidefinite program in SDPA form, as the solver's problem struct.
%
%   prob = ox_sdpa(c, F, blockSizes)
%
%   The problem
%     minimise c' * x  subject to  x_1 F_1 + ... + x_m F_m - F_0  >= 0
%   with c an m-vector, F a cell of m + 1 symmetric n x n matrices (sparse
%   or full; F{1} = F_0, F{k+1} = F_k) and blockSizes the block structure
%   of the F_k (a negative size is a diagonal block), n = sum(abs(blockSizes)).
%   Every x_k is a scalar variable (layout [0 0 0 m]). Each block of
%   positive size becomes one LMI, prob.lmi{b}, with constTerm = -F_0's
%   block and the scalar columns of the F_k's blocks; all diagonal blocks
%   together become the LP block prob.lp (h = -diag(F_0 part),
%   G(:, k) = diag(F_k part)). See ox_sdp for the fields.
%
%   Factor columns. The block F_k|b of variable k enters oxcore as
%   sum u u' - sum w w'. Where its structure allows, the columns are exact:
%   a diagonal entry v at (i, i) is the one column sqrt(|v|) e_i (added for
%   v > 0, subtracted for v < 0), an off-diagonal pair v (e_i e_j' + e_j e_i')
%   the two columns sqrt(|v|/2) (e_i + e_j) and sqrt(|v|/2) (e_i - e_j), one
%   added and one subtracted. When an eigendecomposition of the block gives
%   fewer columns, it is used instead: the columns sqrt(|lambda|) q of the
%   eigenpairs with |lambda| > 1e-14 * max |lambda| (the relative cut-off;
%   the dropped part is below 1e-14 of the block's norm). Only the rows and
%   columns of the block that hold entries take part, so a sparse block
%   costs an eigendecomposition of its nonzero pattern only.
%
%   prob.lmi{b}.At (sparse d_b^2 x m) holds vec(F_k|b) in column k, from F
%   itself, so that ox_sdp forms A(x) and <A_k, Z> without module calls.
%   Also set: prob.name = '', prob.m = m, prob.blockSizes.
%
%   Example: max x1 + x2 with [1 - x1, x2; x2, 1] >= 0 and x >= 0 (a
%   diagonal block of 2), as min -x1 - x2 in SDPA form.
%     F0 = blkdiag([-1 0; 0 -1], zeros(2));
%     F1 = blkdiag([-1 0; 0 0], [1 0; 0 0]);
%     F2 = blkdiag([0 1; 1 0], [0 0; 0 1]);
%     prob = ox_sdpa([-1; -1], {F0, F1, F2}, [2 -2]);
%     [x, info] = ox_sdp(prob);          % x = [0.75; 0.5], info.primal = -1.25
%
%   Errors: ox_sdpa:badInput for inputs whose shapes or values do not fit
%   (F not a cell of m + 1 square matrices of order n, a block size 0, an
%   F_k that is not symmetric, a value that is NaN or Inf);
%   ox_sdpa:outOfMemory, naming the size, for a block whose dense parts do
%   not fit in memory.

  if ~isnumeric(c) || ~isreal(c) || ~isvector(c) && ~isempty(c)
    error('ox_sdpa:badInput', 'ox_sdpa: c must be a real vector.');
  end
  c = full(double(c(:)));
  m = numel(c);
  if ~isnumeric(blockSizes) || isempty(blockSizes) || any(blockSizes(:) == 0) || ...
     any(blockSizes(:) ~= round(blockSizes(:))) || ~all(isfinite(blockSizes(:)))
    error('ox_sdpa:badInput', 'ox_sdpa: blockSizes must be non-zero integers.');
  end
  blockSizes = double(blockSizes(:)');
  n = sum(abs(blockSizes));
  if ~iscell(F) || numel(F) ~= m + 1
    error('ox_sdpa:badInput', 'ox_sdpa: F must be a cell of m + 1 = %d matrices.', m + 1);
  end
  if any(~isfinite(c))
    error('ox_sdpa:badInput', 'ox_sdpa: c holds NaN or Inf.');
  end
  % Every F_k at once. The first k that is not a real n x n matrix, holds
  % NaN or Inf, or is not symmetric is named (checked in that order per k).
  shapeOk = cellfun(@isnumeric, F) & cellfun('isreal', F) & cellfun('ndims', F) == 2 & ...
            cellfun('size', F, 1) == n & cellfun('size', F, 2) == n;
  kShape = find(~shapeOk, 1);
  last = m + 1;
  if ~isempty(kShape)
    last = kShape - 1;
  end
  notDouble = find(~cellfun('isclass', F(1:last), 'double'));
  for k = notDouble(:)'
    F{k} = double(F{k});
  end
  % All F_k side by side, n x n (m + 1): column j of F_k is column
  % (k - 1) n + j. Column k of Fall is vec(F_{k-1}).
  [i, j, v] = find([sparse(n, 0), F{1:last}]);
  i = i(:); v = v(:);
  k = floor((j(:) - 1) / n) + 1;
  j = j(:) - (k - 1) * n;
  kNaN = min(k(~isfinite(v)));
  Fall = sparse(i + (j - 1) * n, k, v, n * n, m + 1);
  kSym = [];
  if ~isempty(i)
    [~, kk] = find(Fall ~= sparse(j + (i - 1) * n, k, v, n * n, m + 1));
    kSym = min(kk);
  end
  bad = [kShape(:); kNaN(:); kSym(:)];
  kind = [ones(numel(kShape), 1); 2 * ones(numel(kNaN), 1); 3 * ones(numel(kSym), 1)];
  if ~isempty(bad)
    [~, q] = min(4 * bad + kind);
    if kind(q) == 1
      error('ox_sdpa:badInput', 'ox_sdpa: F{%d} must be a real %d x %d matrix.', bad(q), n, n);
    elseif kind(q) == 2
      error('ox_sdpa:badInput', 'ox_sdpa: F{%d} holds NaN or Inf.', bad(q));
    else
      error('ox_sdpa:badInput', 'ox_sdpa: F{%d} is not symmetric.', bad(q));
    end
  end

  % The entries of every F_k within a block, grouped by block: memory
  % follows the entries, not the blocks' orders.
  nb = numel(blockSizes);
  first = cumsum([1, abs(blockSizes(1:end - 1))]);
  blockOf = zeros(n, 1);
  blockOf(first) = 1;
  blockOf = cumsum(blockOf);
  [eRow, eK, eV] = find(Fall);
  eI = mod(eRow - 1, n) + 1;
  eJ = (eRow - eI) / n + 1;
  eB = blockOf(eI);
  in = eB == blockOf(eJ);
  [eB, ord] = sort(eB(in));
  eI = eI(in); eJ = eJ(in); eK = eK(in); eV = eV(in);
  eI = eI(ord); eJ = eJ(ord); eK = eK(ord); eV = eV(ord);
  upto = [0; cumsum(accumarray(eB(:), 1, [nb 1]))];

  prob.layout = [0 0 0 m];
  prob.c = c;
  prob.lmi = {};
  diagRows = zeros(0, 1);
  off = 0;
  for b = 1:nb
    d = abs(blockSizes(b));
    idx = off + (1:d);
    off = off + d;
    if blockSizes(b) < 0
      diagRows = [diagRows; idx(:)];  %#ok<AGROW>
      continue;
    end
    s = upto(b) + 1:upto(b + 1);
    Fb = sparse(eI(s) - first(b) + 1 + (eJ(s) - first(b)) * d, eK(s), eV(s), d * d, m + 1);   % d^2 x (m + 1)
    try
      prob.lmi{end + 1} = lmi_block(Fb, d, m);
    catch err
      if ~strcmp(err.identifier, 'Octave:bad-alloc') && ~strcmp(err.identifier, 'MATLAB:nomem')
        rethrow(err);
      end
      % The dense constant term alone takes d^2 doubles.
      error('ox_sdpa:outOfMemory', ['ox_sdpa: block %d of order %d does not fit in memory (its constant ' ...
            'term alone takes %.0f bytes).'], b, d, 8 * d * d);
    end
  end
  nl = numel(diagRows);
  Fd = Fall(diagRows + (diagRows - 1) * n, :);
  prob.lp.G = Fd(:, 2:end);
  prob.lp.h = -full(Fd(:, 1));
  if nl == 0
    prob.lp.G = sparse(0, m);
    prob.lp.h = zeros(0, 1);
  end
  prob.E = sparse(0, m);
  prob.f = zeros(0, 1);
  prob.lo = [];
  prob.up = [];
  prob.floor = struct('symIndex', {}, 'skewIndex', {}, 'Lsym', {}, 'Lskew', {});
  prob.ceil = struct('symIndex', {}, 'skewIndex', {}, 'Usym', {}, 'Uskew', {});
  prob.name = '';
  prob.m = m;
  prob.blockSizes = blockSizes;
end

function L = lmi_block(Fb, d, m)
% One LMI block from the d^2 x (m + 1) matrix of vec(F_k|b), k = 0..m.
  plusCols = cell(1, m);
  minusCols = cell(1, m);
  counts = zeros(m, 2);
  % Only the variables with entries in the block: theirs in one find
  % (column by column, so rows ascend within each variable).
  withEntries = zeros(1, 0);
  if m > 0
    [rAll, kAll, vAll] = find(Fb(:, 2:end));
    rAll = rAll(:); kAll = kAll(:); vAll = vAll(:);
    upto = [0; cumsum(accumarray(kAll, 1, [m 1]))];
    withEntries = find(upto(2:end) > upto(1:end - 1))';
  end
  for k = withEntries
    rows = rAll(upto(k) + 1:upto(k + 1));
    v = vAll(upto(k) + 1:upto(k + 1));
    [i, j] = ind2sub([d d], rows);
    up = i <= j;
    i = i(up); j = j(up); v = v(up);
    dg = i == j;
    nExact = sum(dg) + 2 * sum(~dg);
    [P, Mn] = exact_columns(i, j, v, dg, d);
    if nExact > 1
      % The eigendecomposition of the pattern's rows and columns, used
      % when it needs fewer columns.
      pat = unique([i; j]);
      if numel(pat) < nExact
        Fk = reshape(full(Fb(:, k + 1)), d, d);
        Fk = (Fk(pat, pat) + Fk(pat, pat)') / 2;
        [Q, lam] = eig(Fk);
        lam = diag(lam);
        keep = abs(lam) > 1e-14 * max(abs(lam));
        if sum(keep) < nExact
          Q = Q(:, keep); lam = lam(keep);
          W = zeros(d, numel(lam));
          W(pat, :) = Q .* sqrt(abs(lam))';
          P = W(:, lam > 0);
          Mn = W(:, lam < 0);
        end
      end
    end
    plusCols{k} = P;
    minusCols{k} = Mn;
    counts(k, :) = [size(P, 2), size(Mn, 2)];
  end
  L.symCounts = zeros(0, 3);
  L.symPlusFactors = zeros(0, d);
  L.symMinusFactors = zeros(0, d);
  L.symPairLeft = zeros(0, d);
  L.symPairRight = zeros(0, d);
  L.skewCounts = zeros(0, 1);
  L.skewPairLeft = zeros(0, d);
  L.skewPairRight = zeros(0, d);
  L.rectCounts = zeros(0, 1);
  L.rectPairLeft = zeros(0, d);
  L.rectPairRight = zeros(0, d);
  L.scalarCounts = counts;
  L.scalarPlusColumns = [zeros(d, 0), plusCols{:}];
  L.scalarMinusColumns = [zeros(d, 0), minusCols{:}];
  L.scalarColumns = [L.scalarPlusColumns, L.scalarMinusColumns];
  L.scalarColumnsT = L.scalarColumns';
  L.constTerm = full(reshape(-Fb(:, 1), d, d));
  L.At = Fb(:, 2:end);
end

function [P, Mn] = exact_columns(i, j, v, dg, d)
% Exact factor columns of sum over the upper-triangle entries (i, j, v):
% diagonal entries one column each, off-diagonal pairs two.
  nd = sum(dg);
  no = sum(~dg);
  io = i(~dg); jo = j(~dg); vo = v(~dg);
  id = i(dg); vd = v(dg);
  s = sqrt(abs(vd));
  Dcols = zeros(d, nd);
  Dcols(id' + (0:nd - 1) * d) = s;
  a = sqrt(abs(vo) / 2);
  Sum = zeros(d, no);
  Dif = zeros(d, no);
  cols = (0:no - 1) * d;
  Sum(io' + cols) = a; Sum(jo' + cols) = a;
  Dif(io' + cols) = a; Dif(jo' + cols) = -a;
  pos = vo > 0;
  P = [Dcols(:, vd > 0), Sum(:, pos), Dif(:, ~pos)];
  Mn = [Dcols(:, vd < 0), Dif(:, pos), Sum(:, ~pos)];
end
