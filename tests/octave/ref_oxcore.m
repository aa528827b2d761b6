function [A, g, H] = ref_oxcore(in)
% REF_OXCORE  Dense Octave reference of oxcore, for the tests.
%   A = ref_oxcore(in) builds the constraint matrix from the 23 inputs of
%   oxcore, given as a 1x23 cell, straight from the block-term formulas:
%     A = A0 + sum_sym (sum L'XL - sum K'XK + sum (F'XG + G'XF))
%            + sum_skew sum (F'ZG + G'Z'F) + sum_rect sum (F'RG + G'R'F)
%            + sum_scalar x_v (sum u u' - sum w w')
%   Only the upper triangle of A0 is read (and mirrored).
%   [A, g, H] = ref_oxcore(in) also returns the gradient and the full
%   Hessian (all cross blocks) of -log det A with respect to the packed
%   variable vector, using that A is affine: dA_t = A(e_t) - A(0),
%   g(t) = -trace(A \ dA_t), H(s,t) = trace((A \ dA_s) * (A \ dA_t)).
%   Inputs 19 and 20 (V and its transpose) are not read.

  lay = decode_layout(in{1});
  x = [head(in{7}, lay.NS); head(in{11}, lay.NK); head(in{15}, lay.NR); ...
       head(in{19}, lay.nScalar)];
  A = build_A(in, lay, x);
  if nargout > 1
    N = lay.N;
    d = size(A, 1);
    A00 = build_A(in, lay, zeros(N, 1));
    P = zeros(d * d, N);      % column t: vec(A \ dA_t)
    PT = zeros(d * d, N);     % column t: vec((A \ dA_t)')
    g = zeros(N, 1);
    for t = 1:N
      e = zeros(N, 1);
      e(t) = 1;
      Pt = A \ (build_A(in, lay, e) - A00);
      g(t) = -trace(Pt);
      P(:, t) = Pt(:);
      PT(:, t) = reshape(Pt', [], 1);
    end
    H = P' * PT;              % trace(P_s P_t) = vec(P_s)' * vec(P_t')
    H = (H + H') / 2;
  end
end

function h = head(v, n)
  v = v(:);
  h = v(1:n);
end

function lay = decode_layout(v)
  v = fix(double(v(:)'));
  lay.nSym = v(1); lay.nSkew = v(2); lay.nRect = v(3); lay.nScalar = v(4);
  p = 4;
  lay.symOrder = v(p + (1:lay.nSym));                 p = p + lay.nSym;
  lay.skewOrder = v(p + (1:lay.nSkew));               p = p + lay.nSkew;
  lay.rectRows = v(p + (1:lay.nRect));                p = p + lay.nRect;
  lay.rectCols = v(p + (1:lay.nRect));
  lay.NS = sum(lay.symOrder .* (lay.symOrder + 1) / 2);
  lay.NK = sum(lay.skewOrder .* (lay.skewOrder - 1) / 2);
  lay.NR = sum(lay.rectRows .* lay.rectCols);
  lay.N = lay.NS + lay.NK + lay.NR + lay.nScalar;
end

function A = build_A(in, lay, x)
  A0 = in{22};
  d = size(A0, 1);
  A = triu(A0) + triu(A0, 1)';
  symCounts = fix(in{2}(:));
  skewCounts = fix(in{8}(:));
  rectCounts = fix(in{12}(:));
  scalarCounts = fix(in{16}(:));
  off = 0;                                    % position in x

  % Symmetric blocks: X from the lower triangle, column by column.
  c2 = 0; c3 = 0; c45 = 0;                    % row cursors of inputs 2, 3, 4/5
  for i = 1:lay.nSym
    n = lay.symOrder(i);
    X = zeros(n);
    X(tril(true(n))) = x(off + (1:n * (n + 1) / 2));
    X = X + tril(X, -1)';
    off = off + n * (n + 1) / 2;
    for k = 1:symCounts(i)
      L = in{3}(c2 + (1:n), 1:d);  c2 = c2 + n;
      A = A + L' * X * L;
    end
    for k = 1:symCounts(lay.nSym + i)
      K = in{4}(c3 + (1:n), 1:d);  c3 = c3 + n;
      A = A - K' * X * K;
    end
    for k = 1:symCounts(2 * lay.nSym + i)
      F = in{5}(c45 + (1:n), 1:d);
      G = in{6}(c45 + (1:n), 1:d);  c45 = c45 + n;
      A = A + F' * X * G + G' * X * F;
    end
  end

  % Skew blocks: Z from the strictly lower triangle, column by column.
  c89 = 0;
  for i = 1:lay.nSkew
    k = lay.skewOrder(i);
    Z = zeros(k);
    Z(tril(true(k), -1)) = x(off + (1:k * (k - 1) / 2));
    Z = Z - Z';
    off = off + k * (k - 1) / 2;
    for t = 1:skewCounts(i)
      F = in{9}(c89 + (1:k), 1:d);
      G = in{10}(c89 + (1:k), 1:d);  c89 = c89 + k;
      A = A + F' * Z * G + G' * Z' * F;
    end
  end

  % Rectangular blocks: R column-major.
  c12 = 0; c13 = 0;
  for i = 1:lay.nRect
    p = lay.rectRows(i); q = lay.rectCols(i);
    R = reshape(x(off + (1:p * q)), p, q);
    off = off + p * q;
    for t = 1:rectCounts(i)
      F = in{13}(c12 + (1:p), 1:d);  c12 = c12 + p;
      G = in{14}(c13 + (1:q), 1:d);  c13 = c13 + q;
      A = A + F' * R * G + G' * R' * F;
    end
  end

  % Scalar variables: columns u (added) and w (subtracted), rows 1..d.
  c16 = 0; c17 = 0;
  for v = 1:lay.nScalar
    np = scalarCounts(v); nm = scalarCounts(lay.nScalar + v);
    U = in{17}(1:d, c16 + (1:np));  c16 = c16 + np;
    W = in{18}(1:d, c17 + (1:nm));  c17 = c17 + nm;
    A = A + x(off + v) * (U * U' - W * W');
  end
  A = triu(A) + triu(A, 1)';                  % exactly symmetric, like oxcore
end
