% Hermitian data and variables in the builder: complex Hermitian LMIs
% compiled as their real form [Re A, -Im A; Im A, Re A] (checked against a
% dense complex assembly), known answers (largest and smallest eigenvalue,
% Ky Fan, a Schur complement), a problem against its real form written by
% hand (values, duals, multipliers), complex values and duals; a table of
% wrong inputs.
1;

function R = realForm(A)
% The real form of a complex matrix, of twice its rows and columns.
  R = [real(A), -imag(A); imag(A), real(A)];
end

function A = lmiValue(prob, b, x)
% The compiled LMI b at the packed point x, by oxcore.
  s = prob.lmi{b};
  lay = prob.layout;
  nsym = sum(lay(5:4 + lay(1)) .* (lay(5:4 + lay(1)) + 1) / 2);
  nskew = sum(lay(5 + lay(1):4 + lay(1) + lay(2)) .* (lay(5 + lay(1):4 + lay(1) + lay(2)) - 1) / 2);
  rr = lay(5 + lay(1) + lay(2):4 + lay(1) + lay(2) + lay(3));
  rc = lay(5 + lay(1) + lay(2) + lay(3):4 + lay(1) + lay(2) + 2 * lay(3));
  nrect = sum(rr .* rc);
  vals = {x(1:nsym), x(nsym + (1:nskew)), x(nsym + nskew + (1:nrect)), x(nsym + nskew + nrect + 1:end)};
  A = oxcore(lay, s.symCounts, s.symPlusFactors, s.symMinusFactors, s.symPairLeft, s.symPairRight, vals{1}, ...
             s.skewCounts, s.skewPairLeft, s.skewPairRight, vals{2}, s.rectCounts, s.rectPairLeft, ...
             s.rectPairRight, vals{3}, s.scalarCounts, s.scalarPlusColumns, s.scalarMinusColumns, vals{4}, ...
             s.scalarColumns, s.scalarColumnsT, s.constTerm, [1 0]);
end

function ok = checkDual(ok, W, A, what)
% W: Hermitian, PSD, complementary to A at the optimum.
  ok = ox_check(ok, norm(W - W', 1) <= 1e-12 * max(1, norm(W, 1)) && min(eig((W + W') / 2)) > -1e-7 ...
                && abs(real(trace(A * W))) < 1e-6, '%s: the dual is Hermitian, >= 0, <A, W> = 0', what);
end

ok = true;
rand('seed', 5); randn('seed', 5);
herm = @(M) (M + M') / 2;
crandn = @(varargin) randn(varargin{:}) + 1i * randn(varargin{:});

% 1. The compiled LMIs at a point against the real form of the dense
% complex assembly.
n = 3; d = 4; d2 = 3;
P = ox_problem();
P = ox_var(P, 's', 'scalar', 2);
P = ox_var(P, 'H', 'hermitian', n);
P = ox_var(P, 'X', 'symmetric', 2);
P = ox_var(P, 'Z', 'skew', 3);
P = ox_var(P, 'R', 'rect', [2 3]);
Ca = herm(crandn(d));
F1 = crandn(n, d); F2 = crandn(n, d); G2 = crandn(n, d); K = randn(n, d); Lx = randn(2, d);
Fx = crandn(2, d); Gx = crandn(2, d); Fz = crandn(3, d); Gz = crandn(3, d); Fr = crandn(2, d); Gr = crandn(3, d);
U = crandn(d, 2); W = crandn(d, 1); U2 = randn(d, 1);
P = ox_lmi(P, 'a', Ca);
P = ox_term(P, 'a', 'H', F1);
P = ox_term(P, 'a', 'H', F2, G2);
P = ox_term(P, 'a', '-H', K);
P = ox_term(P, 'a', 'X', Lx);
P = ox_term(P, 'a', 'X', Fx, Gx);
P = ox_term(P, 'a', 'Z', Fz, Gz);
P = ox_term(P, 'a', 'R', Fr, Gr);
P = ox_term(P, 'a', {'s', 1}, U, W);
P = ox_term(P, 'a', {'-s', 2}, U2);
Cb = randn(d2); Cb = Cb + Cb'; Kb = randn(2, d2); Fb = randn(n, d2);
P = ox_lmi(P, 'b', Cb, '<=');            % real until its fourth term
P = ox_term(P, 'b', 'X', Kb);
P = ox_term(P, 'b', {'s', 2}, randn(d2, 1));
Frb = randn(2, d2); Grb = randn(3, d2);
P = ox_term(P, 'b', '-R', Frb, Grb);
Ub = P.lmis(2).terms(2).F;
ok = ox_check(ok, ~P.lmis(2).complex && size(P.lmis(2).const, 1) == d2, 'a real LMI stays of order %d', d2);
P = ox_term(P, 'b', 'H', Fb);
Cc = randn(2); Cc = Cc * Cc';
P = ox_lmi(P, 'c', Cc);
P = ox_term(P, 'c', 'X', eye(2));
P = ox_lmi(P, 'd', [2 1i; -1i 2] * (1 + 0i));
P = ox_term(P, 'd', {'s', 1}, [1; 1i]);
prob = ox_compile(P);
ok = ox_check(ok, isequal(cellfun(@(s) size(s.constTerm, 1), prob.lmi), [2 * d, 2 * d2, 2, 4]), ...
              'orders 2d for the complex LMIs, d for the real one');
ok = ox_check(ok, isequal(prob.layout, [2 2 1 2, 3 2, 3 3, 2, 3]), 'H.re, X symmetric; H.im, Z skew; R; s');

Xp = randn(2); Xp = Xp + Xp'; Zp = randn(3); Zp = Zp - Zp'; Rp = randn(2, 3); sp = randn(2, 1);
Hp = herm(crandn(n));
x = [real(Hp)(tril(true(n))); Xp(tril(true(2))); imag(Hp)(tril(true(n), -1)); Zp(tril(true(3), -1)); Rp(:); sp];
Aa = Ca + F1' * Hp * F1 + F2' * Hp * G2 + G2' * Hp * F2 - K' * Hp * K + Lx' * Xp * Lx + Fx' * Xp * Gx ...
     + Gx' * Xp * Fx + Fz' * Zp * Gz + Gz' * Zp' * Fz + Fr' * Rp * Gr + Gr' * Rp' * Fr ...
     + sp(1) * (U * U' - W * W') - sp(2) * (U2 * U2');
Ab = -(Cb + Kb' * Xp * Kb + sp(2) * (Ub * Ub') - (Frb' * Rp * Grb + Grb' * Rp' * Frb) + Fb' * Hp * Fb);
want = {realForm(Aa), realForm(Ab), Cc + Xp, realForm([2 1i; -1i 2] + sp(1) * [1 -1i; 1i 1])};
for b = 1:4
  ok = ox_check_close(ok, lmiValue(prob, b, x), want{b}, 1e-12, 'LMI %s: oxcore on the compiled inputs = real form', ...
                      P.lmis(b).name);
end
ok = ox_check(ok, any(abs(imag(Aa(:))) > 0.1) && any(abs(imag(Ab(:))) > 0.1), '  (both have imaginary parts)');
V = ox_value(P, x);
ok = ox_check(ok, isequal(fieldnames(V)', {'s', 'H', 'X', 'Z', 'R'}) && norm(V.H - Hp, 1) < 1e-14 ...
              && ~isreal(V.H) && isequal(ox_value(P, x, 'X'), Xp), 'ox_value: H complex, no fields for its parts');
Q = herm(crandn(n)); Cz = randn(3);
P = ox_cost(P, 'H', Q);
P = ox_cost(P, 'Z', Cz);
P = ox_cost(P, 'H', 1i * eye(n));        % real(trace((iI)' H)) = 0
ok = ox_check_close(ok, ox_compile(P).c' * x, real(trace(Q * Hp)) + sum(sum(Cz .* Zp)), 1e-12, ...
                    'c''x = trace(Q H) + <Cz, Z>');

% 2. Known answers.
M = herm(crandn(5));
[E, D] = eig(M);
[lam, order] = sort(real(diag(D)));
E = E(:, order);
% The largest eigenvalue: min t subject to t I - M >= 0; its dual is v v'.
P = ox_var(ox_problem(), 't', 'scalar');
P = ox_lmi(P, 'gap', -M);
P = ox_term(P, 'gap', 't', eye(5));
P = ox_cost(P, 't', 1);
[x, info] = ox_sdp(ox_compile(P));
Wd = ox_dual(P, info, 'gap');
ok = ox_check(ok, strcmp(info.status, 'solved'), 'largest eigenvalue: solved');
ok = ox_check_close(ok, x, lam(end), 1e-7, 'largest eigenvalue: t = max(eig(M))');
ok = ox_check_close(ok, Wd, E(:, end) * E(:, end)', 1e-6, 'largest eigenvalue: dual W = v v'' (complex)');
ok = checkDual(ok, Wd, x * eye(5) - M, 'largest eigenvalue');
% The smallest eigenvalue over a Hermitian H >= 0 with trace(H) = 1.
P = ox_var(ox_problem(), 'H', 'hermitian', 5);
P = ox_lmi(P, 'pos', zeros(5));
P = ox_term(P, 'pos', 'H', eye(5));
P = ox_equal(P, 'H', 'trace', 1);
P = ox_cost(P, 'H', M);
[x, info] = ox_sdp(ox_compile(P));
ok = ox_check_close(ok, info.primal, lam(1), 1e-7, 'smallest eigenvalue: min trace(M H) = min(eig(M))');
ok = ox_check_close(ok, ox_value(P, x, 'H'), E(:, 1) * E(:, 1)', 1e-6, 'smallest eigenvalue: H = u u''');
ok = ox_check_close(ok, info.y, lam(1), 1e-6, 'smallest eigenvalue: the multiplier of trace(H) = 1');
% Ky Fan: the two smallest, 0 <= H <= I (oxfloor, oxceil on H), trace(H) = 2.
P = ox_var(ox_problem(), 'H', 'hermitian', 5);
P = ox_bound(P, 'H', '>=', zeros(5));
P = ox_bound(P, 'H', '<=', eye(5));
P = ox_equal(P, 'H', 'trace', 2);
P = ox_cost(P, 'H', M);
prob = ox_compile(P);
[x, info] = ox_sdp(prob);
ok = ox_check(ok, numel(prob.floor) == 1 && numel(prob.ceil) == 1 && isempty(prob.lmi), ...
              'Ky Fan: the bounds of H go to oxfloor and oxceil');
ok = ox_check_close(ok, info.primal, lam(1) + lam(2), 1e-7, 'Ky Fan: sum of the two smallest eigenvalues');
ok = ox_check_close(ok, ox_value(P, x, 'H'), E(:, 1:2) * E(:, 1:2)', 1e-6, 'Ky Fan: H the projector');
% A Schur complement: min trace(Q H) subject to [H B; B' I] >= 0: H = B B'.
B = crandn(4, 2); Qs = eye(4) + herm(crandn(4)) * herm(crandn(4))' / 10;
P = ox_var(ox_problem(), 'H', 'hermitian', 4);
P = ox_lmi(P, 'schur', [zeros(4), B; B', eye(2)]);
P = ox_term(P, 'schur', 'H', [eye(4), zeros(4, 2)]);
P = ox_cost(P, 'H', Qs);
[x, info] = ox_sdp(ox_compile(P));
Hs = ox_value(P, x, 'H');
ok = ox_check_close(ok, info.primal, real(trace(Qs * (B * B'))), 1e-7, 'Schur: the value trace(Q B B'')');
ok = ox_check_close(ok, Hs, B * B', 1e-6, 'Schur: H = B B''');
ok = checkDual(ok, ox_dual(P, info, 'schur'), [Hs, B; B', eye(2)], 'Schur');

% 3. A problem and its real form written by hand: variables H (X + iY)
% and s; LMIs A(H, s) >= 0 with complex factors, 0 <= H <= 5 I; the cost
% trace(Q H) + c s; trace(H) = tau; -3 < s < 3.
n = 3; d = 4;
F = crandn(n, d); G = crandn(n, d); U = crandn(d, 2); Wc = crandn(d, 1); Q = herm(crandn(n)); cs = randn();
H0 = E(1:n, 1:n); H0 = herm(H0 * H0') + eye(n); s0 = 0.5;
Ca = eye(d) - (F' * H0 * G + G' * H0 * F + s0 * (U * U' - Wc * Wc'));   % A(H0, s0) = I
Ca = herm(Ca);
tau = real(trace(H0));
P = ox_var(ox_problem(), 'H', 'hermitian', n);
P = ox_var(P, 's', 'scalar');
P = ox_lmi(P, 'a', Ca);
P = ox_term(P, 'a', 'H', F, G);
P = ox_term(P, 'a', 's', U, Wc);
P = ox_lmi(P, 'pos', zeros(n));
P = ox_term(P, 'pos', 'H', eye(n));
P = ox_lmi(P, 'cap', -5 * eye(n), '<=');
P = ox_term(P, 'cap', 'H', eye(n));
P = ox_cost(P, 'H', Q);
P = ox_cost(P, 's', cs);
P = ox_equal(P, 'H', 'trace', tau);
P = ox_bound(P, 's', -3, 3);
% By hand: phi(H) = Ja'X Ja + Jb'X Jb + Jb'Y Ja + Ja'Y'Jb, Ja = [I 0],
% Jb = [0 I]; phi(F'HG + G'HF) = phi(F)'phi(H)phi(G) + phi(G)'phi(H)phi(F).
Ja = [eye(n), zeros(n)]; Jb = [zeros(n), eye(n)];
pF = realForm(F); pG = realForm(G);
Ph = ox_var(ox_problem(), 'X', 'symmetric', n);
Ph = ox_var(Ph, 'Y', 'skew', n);
Ph = ox_var(Ph, 's', 'scalar');
Ph = ox_lmi(Ph, 'a', realForm(Ca));
Ph = ox_term(Ph, 'a', 'X', Ja * pF, Ja * pG);
Ph = ox_term(Ph, 'a', 'X', Jb * pF, Jb * pG);
Ph = ox_term(Ph, 'a', 'Y', Jb * pF, Ja * pG);
Ph = ox_term(Ph, 'a', 'Y', Jb * pG, Ja * pF);
Ph = ox_term(Ph, 'a', 's', realForm(U), realForm(Wc));
Ph = ox_lmi(Ph, 'pos', zeros(2 * n));
Ph = ox_term(Ph, 'pos', 'X', Ja);
Ph = ox_term(Ph, 'pos', 'X', Jb);
Ph = ox_term(Ph, 'pos', 'Y', Jb, Ja);
Ph = ox_lmi(Ph, 'cap', -5 * eye(2 * n), '<=');
Ph = ox_term(Ph, 'cap', 'X', Ja);
Ph = ox_term(Ph, 'cap', 'X', Jb);
Ph = ox_term(Ph, 'cap', 'Y', Jb, Ja);
Ph = ox_cost(Ph, 'X', real(Q));
Ph = ox_cost(Ph, 'Y', imag(Q));
Ph = ox_cost(Ph, 's', cs);
Ph = ox_equal(Ph, 'X', eye(n), tau);
Ph = ox_bound(Ph, 's', -3, 3);
[x, info] = ox_sdp(ox_compile(P));
[xh, infoh] = ox_sdp(ox_compile(Ph));
ok = ox_check(ok, strcmp(info.status, 'solved') && strcmp(infoh.status, 'solved'), 'against the real form: both solved');
ok = ox_check_close(ok, info.primal, infoh.primal, 1e-7, 'against the real form: the value');
Hv = ox_value(P, x, 'H');
ok = ox_check_close(ok, Hv, ox_value(Ph, xh, 'X') + 1i * ox_value(Ph, xh, 'Y'), 1e-6, 'against the real form: H = X + iY');
ok = ox_check_close(ok, ox_value(P, x, 's'), ox_value(Ph, xh, 's'), 1e-6, 'against the real form: s');
T = [eye(n), 1i * eye(n)];
Td = [eye(d), 1i * eye(d)];
ok = ox_check_close(ok, ox_dual(P, info, 'a'), Td * ox_dual(Ph, infoh, 'a') * Td', 1e-6, ...
                    'against the real form: the dual of a is T Z T'', T = [I, iI]');
ok = ox_check_close(ok, ox_dual(P, info, 'cap'), T * ox_dual(Ph, infoh, 'cap') * T', 1e-6, ...
                    'against the real form: the dual of cap');
ok = ox_check_close(ok, [info.y; info.zlo; info.zup], [infoh.y; infoh.zlo; infoh.zup], 1e-6, ...
                    'against the real form: the multipliers of trace(H) = tau and of the bounds on s');
Aav = Ca + F' * Hv * G + G' * Hv * F + x(end) * (U * U' - Wc * Wc');
ok = checkDual(ok, ox_dual(P, info, 'a'), Aav, 'against the real form, LMI a');
ok = ox_check(ok, min(eig(Hv)) > -1e-7 && max(eig(Hv)) < 5 + 1e-7 && abs(real(trace(Hv)) - tau) < 1e-7, ...
              '  H is feasible: 0 <= H <= 5 I, trace(H) = tau');

% 4. Wrong inputs.
P0 = ox_var(ox_problem(), 'H', 'hermitian', 2);
P0 = ox_var(P0, 'X', 'symmetric', 2);
P0 = ox_var(P0, 'Z', 'skew', 2);
P0 = ox_lmi(P0, 'L', zeros(2));
info0 = struct('Z', {{zeros(2)}});
bad = {
  @() ox_var(P0, 'G', 'hermitian', 0),                 'ox_var:badSize',        'Hermitian of order 0'
  @() ox_var(P0, 'G', 'hermitian', 2.5),               'ox_var:badSize',        'Hermitian of order 2.5'
  @() ox_var(P0, 'G', 'hermitian', [2 2]),             'ox_var:badSize',        'Hermitian with two sizes'
  @() ox_var(P0, 'G', 'hermitian'),                    'ox_var:badSize',        'Hermitian without its order'
  @() ox_var(P0, 'H', 'symmetric', 2),                 'ox_var:duplicate',      'a name in use by a Hermitian'
  @() ox_var(P0, 'H.re', 'symmetric', 2),              'ox_var:badName',        'the name of a part'
  @() ox_lmi(P0, 'M', [1 1i; 1i 1]),                   'ox_lmi:notHermitian',   'complex constant not Hermitian'
  @() ox_lmi(P0, 'M', [1 NaN + 1i; NaN - 1i 1]),       'ox_lmi:badSize',        'NaN in a complex constant'
  @() ox_lmi(P0, 'M', [1 Inf * 1i; -Inf * 1i 1]),      'ox_lmi:badSize',        'Inf in a complex constant'
  @() ox_lmi(P0, 'M', [1 1i 0; -1i 1 0]),              'ox_lmi:badSize',        'complex constant not square'
  @() ox_term(P0, 'L', 'H', ones(3, 2)),               'ox_term:badSize',       'factor of 3 rows for a Hermitian of order 2'
  @() ox_term(P0, 'L', 'H', eye(2), ones(2, 3)),       'ox_term:badSize',       'G of 3 columns for d = 2'
  @() ox_term(P0, 'L', 'H', [1 Inf * 1i; 0 1]),        'ox_term:badSize',       'Inf in a complex factor'
  @() ox_term(P0, 'L', 'X', [NaN 1i; 0 1]),            'ox_term:badSize',       'NaN in a complex factor of X'
  @() ox_term(P0, 'L', {'H', 1}, eye(2)),              'ox_term:badIndex',      'entry index on a Hermitian'
  @() ox_term(P0, 'L', 'Z', 1i * eye(2)),              'ox_term:badForm',       'skew with one complex factor'
  @() ox_term(P0, 'L', 'G', eye(2)),                   'ox_term:unknownVar',    'unknown variable'
  @() ox_cost(P0, 'H', ones(3)),                       'ox_cost:badSize',       'cost 3 x 3 for a Hermitian of order 2'
  @() ox_cost(P0, 'H', [NaN 0; 0 1]),                  'ox_cost:badSize',       'NaN in a Hermitian cost'
  @() ox_cost(P0, 'X', 1i * eye(2)),                   'ox_cost:badSize',       'complex cost for a symmetric X'
  @() ox_cost(P0, 'G', eye(2)),                        'ox_cost:unknownVar',    'cost of an unknown variable'
  @() ox_equal(P0, 'H', 'trace', [1 1i; 1i 1], 1),     'ox_equal:notHermitian', 'trace(M H), M not Hermitian'
  @() ox_equal(P0, 'G', 'diag', 1),                    'ox_equal:unknownVar',   'equality of an unknown variable'
  @() ox_bound(P0, 'H', '>=', [0 1i; 1i 0]),           'ox_bound:notHermitian', 'bound on H not Hermitian'
  @() ox_bound(P0, 'H', '<=', eye(3)),                 'ox_bound:badSize',      'bound on H of the wrong order'
  @() ox_value(P0, 1i * ones(8, 1), 'H'),              'ox_value:badSize',      'complex x'
  @() ox_value(P0, zeros(8, 1), 'G'),                  'ox_value:unknownVar',   'value of an unknown variable'
  @() ox_dual(P0, info0, 'K'),                         'ox_dual:unknownLmi',    'dual of an unknown LMI'
};
for q = 1:size(bad, 1)
  ok = ox_check_error(ok, bad{q, 1}, bad{q, 2}, '%s', bad{q, 3});
end
try
  ox_lmi(P0, 'M', [1 1i; 1i 1]);
catch e
  ok = ox_check(ok, ~isempty(strfind(e.message, 'Hermitian')) && isempty(strfind(e.message, 'must be real')) ...
                && ~isempty(strfind(e.message, '"M"')), 'a complex constant is told it is not Hermitian: %s', e.message);
end
P1 = ox_lmi(P0, 'M', [1 1i; -1i 1]);
ok = ox_check(ok, P1.lmis(end).complex && isequal(P1.lmis(end).const, [1 0 0 -1; 0 1 1 0; 0 1 1 0; -1 0 0 1]), ...
              'a Hermitian constant is taken, as its real form');
P1 = ox_lmi(P0, 'M', complex(eye(2), zeros(2)));
ok = ox_check(ok, ~P1.lmis(end).complex && isreal(P1.lmis(end).const), 'a complex constant with no imaginary part is real');
ox_finish(ok);
