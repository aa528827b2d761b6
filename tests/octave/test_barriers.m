% TEST_BARRIERS  oxfloor, oxceil and oxbox inside Octave.
%   The built modules against a dense Octave reference of -log det Q (Q affine
%   in the packed entries of X and Y: dQ_p = Q(e_p) with a zero bound,
%   g_p = -trace(Q \ dQ_p), H_pq = trace((Q \ dQ_p) (Q \ dQ_q))) and of the
%   scalar bound barrier; then malformed calls that must end with an error of
%   the module's identifier while Octave goes on.
1;

function Q = slack_matrix(x, n, offX, offY, Bs, Bk, sgn)
  % Q = sgn * ([[X, K], [-K, X]] - [[Bs, Bk], [-Bk, Bs]]), X symmetric from the
  % packed lower triangle, K(i, j) = y(j, i) for i < j, bounds from their upper parts.
  X = zeros(n); K = zeros(n); p = offX; q = offY;
  for c = 1:n
    for r = c:n
      p = p + 1; X(r, c) = x(p); X(c, r) = x(p);
    end
    for r = c+1:n
      q = q + 1; K(c, r) = x(q); K(r, c) = -x(q);
    end
  end
  S = triu(Bs(1:n, 1:n)); S = S + triu(S, 1)';
  T = triu(Bk(1:n, 1:n), 1); T = T - T';
  Qs = sgn * (X - S); Qk = sgn * (K - T);
  Q = [Qs, Qk; -Qk, Qs];
end

function [Q, pos, g, H] = ref_bound(x, n, offX, offY, Bs, Bk, sgn)
  Q = slack_matrix(x, n, offX, offY, Bs, Bk, sgn);
  pos = [offX + (1:n*(n+1)/2), offY + (1:n*(n-1)/2)];
  V = numel(pos);
  A = cell(V, 1);
  g = zeros(V, 1); H = zeros(V);
  for k = 1:V
    e = zeros(size(x)); e(pos(k)) = 1;
    A{k} = Q \ slack_matrix(e, n, offX, offY, 0 * Bs, 0 * Bk, sgn);
    g(k) = -trace(A{k});
  end
  for k = 1:V
    for l = 1:V
      H(k, l) = trace(A{k} * A{l});
    end
  end
end

ok = true;
rand('seed', 3);

% ---------------------------------------------------------------- oxfloor / oxceil
% {layout, symIndex, skewIndex, n, offX, offY, N, M}
cases = {
  [2 2 0 1 2 0 3 0],          2, 2, 0, 3, 6, 7, 7;
  [2 1 0 0 2 3 3],            2, 1, 3, 3, 9, 12, 12;
  [3 2 1 2 2 5 1 3 5 1 3],    2, 2, 5, 3, 22, 37, 40;
};
for ci = 1:rows(cases)
  [layout, si, ki, n, offX, offY, N, M] = cases{ci, :};
  printf('oxfloor/oxceil: n = %d, offX = %d, offY = %d, M = %d\n', n, offX, offY, M);
  x = 1e6 * ones(N + 1, 1);                 % entries outside X and Y are never read
  x(offX + (1:n*(n+1)/2)) = rand(n*(n+1)/2, 1) - 0.5;
  d = cumsum([1, n:-1:2]);                  % packed positions of the diagonal of X
  x(offX + d(1:n)) = 2 * n + 2;
  x(offY + (1:n*(n-1)/2)) = rand(n*(n-1)/2, 1) - 0.5;
  Bs = 1e6 * ones(n + 2, n + 1); Bk = Bs;   % more rows than n; lower parts unread
  Bs(1:n, 1:n) = triu(0.3 * (rand(n) - 0.5)) + tril(1e6 * ones(n), -1);
  Bk(1:n, 1:n) = triu(0.3 * (rand(n) - 0.5), 1) + tril(1e6 * ones(n));
  g0 = [rand(M, 1); 1e6];
  H0 = triu(rand(M)) + tril(1e6 * ones(M), -1);   % not symmetric
  args = {layout, x, si + 0.5, ki, Bs, Bk, g0, H0};
  [gf, Hf, Qf, Wf] = oxfloor(args{:});
  [gc, Hc, Qc, Wc] = oxceil(args{:});
  outs = {gf, Hf, Qf, Wf, 1; gc, Hc, Qc, Wc, -1};
  names = {'oxfloor', 'oxceil'};
  for s = 1:2
    [g, H, Q, W, sgn] = outs{s, :};
    [Qr, pos, gr, Hr] = ref_bound(x, n, offX, offY, Bs, Bk, sgn);
    name = names{s};
    ok = ox_check(ok, isequal(size(g), [M 1]) && isequal(size(H), [M M]) && isequal(size(Q), [2*n 2*n]) ...
               && isequal(size(W), [2*n 2*n]), [name ': output shapes']);
    ok = ox_check(ok, isequal(Q, Qr), [name ': Q equals the reference exactly']);
    if n > 0
      ok = ox_check(ok, norm(W - inv(Qr), 'fro') <= 1e-10 * norm(inv(Qr), 'fro'), [name ': Qinv']);
    end
    ge = g0(1:M); ge(pos) = ge(pos) + gr;
    He = triu(H0) + triu(H0, 1)'; He(pos, pos) = He(pos, pos) + Hr;
    rest = true(M, 1); rest(pos) = false;
    ok = ox_check(ok, isequal(H, H'), [name ': Hessian symmetric']);
    ok = ox_check(ok, isequal(g(rest), ge(rest)) && isequal(H(rest, :), He(rest, :)), ...
               [name ': entries outside X and Y kept (upper triangle of the input, mirrored)']);
    if n > 0
      ok = ox_check(ok, norm(g(pos) - ge(pos)) <= 1e-10 * norm(gr), [name ': gradient vs reference']);
      ok = ox_check(ok, norm(H(pos, pos) - He(pos, pos), 'fro') <= 1e-10 * norm(Hr, 'fro'), ...
                 [name ': Hessian vs reference']);
    end
  end
  ok = ox_check(ok, isequal(Qc, -Qf) && norm(Wc + Wf, 'fro') <= 1e-13 * max(1, norm(Wf, 'fro')), ...
             'oxceil on the inputs of oxfloor: Q and Qinv negated');
  ok = ox_check(ok, norm(gc - gf) <= 1e-13 * max(1, norm(gf)) && norm(Hc - Hf, 'fro') <= 1e-13 * norm(Hf, 'fro'), ...
             'oxceil on the inputs of oxfloor: gradient and Hessian equal to rounding');
end
g1 = oxfloor(args{:});
ok = ox_check(ok, isequal(g1, gf), 'oxfloor with one output returns the gradient');

% ---------------------------------------------------------------- oxbox
printf('oxbox\n');
layout = [1 0 1 3 2 1 2];                 % u = 3 + 2 = 5, three scalar variables
xs = [0.5; 1; -1]; lo = [0; 1; 0]; up = [1; 2; 2];   % inside, at the lower bound, below it
x = [1e6 * ones(5, 1); xs];
M = 9;
g0 = rand(M + 1, 1); H0 = rand(M);      % H0 not symmetric
[st, g, H, sl, rc] = oxbox(layout, x, lo, up', g0, H0);
a = xs - lo; b = up - xs;
ok = ox_check(ok, st == 1, 'oxbox: status 1 with scalar variables');
ok = ox_check(ok, isequal(sl, reshape([a'; b'], [], 1)) && isequal(rc, reshape([1 ./ a'; 1 ./ b'], [], 1)), ...
           'oxbox: slacks and reciprocals interleaved');
ge = g0(1:M); ge(6:8) = ge(6:8) + (1 ./ b - 1 ./ a);
He = H0; k = sub2ind([M M], 6:8, 6:8); He(k) = He(k) + (1 ./ a .^ 2 + 1 ./ b .^ 2)';
ok = ox_check(ok, g(7) == -Inf && H(7, 7) == Inf && rc(3) == Inf, 'oxbox: at the lower bound: -Inf, +Inf, 1/0');
ok = ox_check(ok, sl(5) < 0 && g(8) > g0(8), 'oxbox: below the lower bound: negative slack, gradient raised');
fin = isfinite(ge);
ok = ox_check(ok, all(abs(g(fin) - ge(fin)) <= 1e-14 * abs(ge(fin)) + 1e-15), 'oxbox: gradient');
off = true(M); off(k) = false;
hk = He(k); fk = isfinite(hk);
ok = ox_check(ok, isequal(H(off), H0(off)) && all(abs(H(k(fk)) - hk(fk)) <= 1e-14 * abs(hk(fk))), ...
           'oxbox: only the scalar diagonal changes; the whole input Hessian copied, no mirror');
g0 = rand(11, 1); H0 = rand(10);
[st, g, H, sl, rc] = oxbox([1 1 1 0 2 3 2 2], zeros(10, 1), [], [], g0, H0);
ok = ox_check(ok, st == 0 && isequal(size(sl), [0 1]) && isequal(size(rc), [0 1]) && isequal(g, g0(1:10)) ...
           && isequal(H, H0), 'oxbox: no scalar variables: status 0, empty slacks, exact copies');

% ---------------------------------------------------------------- malformed calls
printf('malformed calls\n');
fl = {[1 1 0 0 2 2], [3; 0.25; 4; 0.5], 1, 1, eye(2), zeros(2), zeros(4, 1), zeros(4)};
bx = {[0 0 0 2], [0.5; 0.5], [0; 0], [1; 1], zeros(2, 1), zeros(2)};
with = @(c, k, v) [c(1:k-1), {v}, c(k+1:end)];
% {module, inputs, number of outputs, identifier, text after the module prefix ('' = not checked)}
bad = {
  'oxfloor', fl(1:7),                          4, 'oxfloor:nargin',     'Expecting 8 input arguments.';
  'oxceil',  fl(1:7),                          4, 'oxceil:nargin',      'Expecting 8 input arguments.';
  'oxbox',   bx(1:5),                          5, 'oxbox:nargin',       'Expecting 6 input arguments.';
  'oxfloor', fl,                               5, 'oxfloor:nargout',    '';
  'oxfloor', with(fl, 5, sparse(eye(2))),      4, 'oxfloor:sparse',     '';
  'oxceil',  with(fl, 2, int32([3; 0; 4; 0])), 4, 'oxceil:notDouble',   '';
  'oxbox',   with(bx, 3, [0; 1i]),             5, 'oxbox:complex',      '';
  'oxfloor', with(fl, 3, 2),                   4, 'oxfloor:badCount',   '';
  'oxfloor', with(fl, 1, [1 2 0 0 2 3 2]),     4, 'oxfloor:dimensions', 'Dimensions are incorrect';
  'oxceil',  with(fl, 1, [1 2 0 0 2 3 2]),     4, 'oxceil:dimensions',  'Dimensions are incorrect';
  'oxfloor', with(fl, 5, 1),                   4, 'oxfloor:badSize',    '';
  'oxceil',  with(fl, 6, zeros(3, 2)),         4, 'oxceil:badSize',     '';
  'oxfloor', with(fl, 8, zeros(4, 3)),         4, 'oxfloor:badSize',    '';
  'oxfloor', with(fl, 8, zeros(3)),            4, 'oxfloor:badSize',    '';
  'oxbox',   with(bx, 4, 1),                   5, 'oxbox:badSize',      '';
  'oxbox',   with(bx, 6, zeros(1)),            5, 'oxbox:badSize',      '';
};
for i = 1:rows(bad)
  [mod, in, nout, id, text] = bad{i, :};
  f = str2func(mod);
  out = cell(1, nout);
  err = [];
  console = evalc('try, [out{:}] = f(in{:}); catch err, end');
  desc = sprintf('%s (%d inputs, %d outputs) ends with %s', mod, numel(in), nout, id);
  if isempty(err)
    ok = ox_check(ok, false, [desc ': no error']);
    continue;
  end
  prefix = [mod ': '];
  msg = err.message;
  if strncmp(msg, prefix, numel(prefix)), msg = msg(numel(prefix)+1:end); end
  good = strcmp(err.identifier, id) && strncmp(err.identifier, prefix(1:end-1), numel(mod)) ...
         && (isempty(text) || strcmp(strtrim(msg), text));
  if strcmp(id, 'oxceil:dimensions')
    good = good && ~isempty(strfind(console, 'Something is WRONG'));
    desc = [desc ', "Something is WRONG" on the console'];
  end
  if ~good, printf('    got %s: %s\n', err.identifier, err.message); end
  ok = ox_check(ok, good, desc);
end
[gf2, Hf2] = oxfloor(fl{:});
ok = ox_check(ok, isequal(size(Hf2), [4 4]) && all(isfinite(gf2)), 'Octave goes on: a valid call after the errors');

ox_finish(ok);
