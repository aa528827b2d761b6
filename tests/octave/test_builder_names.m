% Named constraints of the builder: the duals of named LMIs, equalities,
% scalar and Hermitian bounds against the positional duals of info and
% against the optimal value's sensitivity (finite differences); names used
% twice and unknown names; the messages that name variables and
% constraints and say what to do; the header and closing line of a
% verbose solve.
ok = true;
quiet = struct('verbose', false);

function ok = checkMessage(ok, f, id, part)
% The call ends with identifier id and a message that holds part.
  msg = '';
  got = '';
  try
    f();
  catch err
    got = err.identifier;
    msg = err.message;
  end
  ok = ox_check(ok, strcmp(got, id) && ~isempty(strfind(msg, part)), '%s holding %s: %s', id, part, msg);
end


% ---- Duals by name against info's positional duals ----
% min a + b + trace(X) + <C, X> over scalars a, b, a 2 x 2 symmetric X
% and its skew partner Y: [a 1; 1 b] >= 0, X >= I (named symmetric bound),
% X + iY <= 3 I (named Hermitian bound), a >= 2 and b <= 3 (named scalar
% bounds), trace(X) = 2.5 (an equality).
P = ox_problem();
P = ox_var(P, 'a', 'scalar');
P = ox_var(P, 'b', 'scalar');
P = ox_var(P, 'X', 'symmetric', 2);
P = ox_var(P, 'Y', 'skew', 2);
P = ox_lmi(P, 'hyper', [0 1; 1 0]);
P = ox_term(P, 'hyper', 'a', [1; 0]);
P = ox_term(P, 'hyper', 'b', [0; 1]);
P = ox_bound(P, 'X', '>=', eye(2), 'name', 'aboveI');
P = ox_bound(P, {'X', 'Y'}, '<=', 3 * eye(2), 'name', 'cap');
P = ox_bound(P, 'a', 2, Inf, 'name', 'aLow');
P = ox_bound(P, 'b', -Inf, 3, 'name', 'bHigh');
P = ox_cost(P, 'a');
P = ox_cost(P, 'b');
P = ox_cost(P, 'X', [1 0.5; 0.5 2]);
P = ox_equal(P, 'X', eye(2), 2.5);
P = ox_equal(P, 'a', 1, 'b', -1, 1.5);         % a - b = 1.5, named below
P.equal(end).name = 'gap';                     % ox_equal's own 'name' option comes with the equalities' work
[x, info] = ox_sdp(ox_compile(P), quiet);
ok = ox_check(ok, strcmp(info.status, 'solved'), 'the named problem solves (%s)', info.status);
cases = {
  'hyper',  info.Z{1}
  'aboveI', info.Z{2}
  'cap',    info.Z{3}
  'aLow',   [info.zlo(1), info.zup(1)]
  'bHigh',  [info.zlo(2), info.zup(2)]
  'gap',    info.y(2)
};
for k = 1:size(cases, 1)
  got = ox_dual(P, x, info, cases{k, 1});
  ok = ox_check(ok, isequal(got, cases{k, 2}), 'ox_dual(P, x, info, ''%s'') is its positional dual %s', ...
                cases{k, 1}, mat2str(size(cases{k, 2})));
end
ok = ox_check(ok, isequal(ox_dual(P, info, 'hyper'), info.Z{1}) && isequal(ox_dual(P, info, 'aLow'), ...
              [info.zlo(1), info.zup(1)]), 'the call without x, ox_dual(P, info, name), still answers');
% The duals together meet the dual equations c = A'(Z) + E'y + zlo - zup
% (the Hermitian bound's real form enters X and Y).
zb = ox_dual(P, x, info, 'aLow');
ok = ox_check(ok, all(zb >= -1e-9) && size(zb, 2) == 2, 'a scalar bound''s dual is [zlo zup] >= 0');

% ---- Sensitivity: a bound's multipliers are the derivative of the optimum ----
% min a + b subject to [a 1; 1 b] >= 0 (a b >= 1) and a bound on a or b:
% a >= lo gives v = lo + 1/lo, dv/dlo = 1 - 1/lo^2 = zlo;
% b <= up gives v = up + 1/up, dv/dup = 1 - 1/up^2 = -zup.
function [v, z, P, x, info] = hyperbola(side, value)
  P = ox_problem();
  P = ox_var(P, 'a', 'scalar');
  P = ox_var(P, 'b', 'scalar');
  P = ox_lmi(P, 'hyper', [0 1; 1 0]);
  P = ox_term(P, 'hyper', 'a', [1; 0]);
  P = ox_term(P, 'hyper', 'b', [0; 1]);
  if strcmp(side, 'lo')
    P = ox_bound(P, 'a', value, Inf, 'name', 'limit');
  else
    P = ox_bound(P, 'b', -Inf, value, 'name', 'limit');
  end
  P = ox_cost(P, 'a');
  P = ox_cost(P, 'b');
  [x, info] = ox_sdp(ox_compile(P), struct('verbose', false, 'tol', 1e-10));
  v = info.primal;
  z = ox_dual(P, x, info, 'limit');
end
fd = {
  % side  value  column of [zlo zup]  sign of dv/dvalue  closed form
  'lo',   2,     1,                   1,                 1 - 1 / 4
  'up',   0.8,   2,                  -1,                 1 - 1 / 0.64
};
% The solver's duals on these problems are good to about 2e-5 at tol 1e-10
% (measured: zup 0.562481 for 0.5625), far below the size of a wrong sign
% or a wrong column; the finite difference to about 1e-6.
h = 1e-3;
for k = 1:size(fd, 1)
  [side, value, col, sgn, exact] = fd{k, :};
  [~, z] = hyperbola(side, value);
  vp = hyperbola(side, value + h);
  vm = hyperbola(side, value - h);
  slope = (vp - vm) / (2 * h);
  ok = ox_check_close(ok, sgn * z(col), slope, 1e-4, '%s bound %.1f: the dual against the finite difference %.6f', ...
                      side, value, slope);
  ok = ox_check_close(ok, sgn * z(col), exact, 1e-4, '%s bound %.1f: the dual against dv = %.6f', side, value, exact);
  ok = ox_check(ok, abs(z(3 - col)) < 1e-7, '%s bound %.1f: the other side''s multiplier is 0 (%.1e)', side, value, ...
                z(3 - col));
end
% An equality's multiplier is dv/df: min a + b with a b >= 1 and
% a - b = f gives v(f) = sqrt(f^2 + 4), dv/df = f / sqrt(f^2 + 4).
function [v, y] = shifted(f)
  P = ox_problem();
  P = ox_var(P, 'a', 'scalar');
  P = ox_var(P, 'b', 'scalar');
  P = ox_lmi(P, 'hyper', [0 1; 1 0]);
  P = ox_term(P, 'hyper', 'a', [1; 0]);
  P = ox_term(P, 'hyper', 'b', [0; 1]);
  P = ox_cost(P, 'a');
  P = ox_cost(P, 'b');
  P = ox_equal(P, 'a', 1, 'b', -1, f);
  P.equal(end).name = 'shift';
  [x, info] = ox_sdp(ox_compile(P), struct('verbose', false, 'tol', 1e-10));
  v = info.primal;
  y = ox_dual(P, x, info, 'shift');
end
f = 1.5;
[~, y] = shifted(f);
slope = (shifted(f + h) - shifted(f - h)) / (2 * h);
ok = ox_check_close(ok, y, slope, 1e-5, 'equality: the multiplier against the finite difference %.6f', slope);
ok = ox_check_close(ok, y, f / sqrt(f^2 + 4), 1e-6, 'equality: the multiplier against dv/df = f / sqrt(f^2 + 4)');

% ---- Names used twice, bad names, unknown names ----
Q = ox_problem();
Q = ox_var(Q, 'X', 'symmetric', 2);
Q = ox_var(Q, 'Y', 'skew', 2);
Q = ox_var(Q, 't', 'scalar', 2);
Q = ox_lmi(Q, 'main', eye(2));
Q = ox_term(Q, 'main', 'X', eye(2));
Q = ox_bound(Q, 't', 0, Inf, 'name', 'pos');
Q = ox_bound(Q, {'X', 'Y'}, '>=', zeros(2), 'name', 'herm');
twice = {
  % call                                                   identifier             the message names
  @() ox_bound(Q, 'X', '>=', eye(2), 'name', 'main'),      'ox_bound:duplicate',  '"main"'
  @() ox_bound(Q, {'X', 'Y'}, '<=', eye(2), 'name', 'pos'), 'ox_bound:duplicate', '"pos"'
  @() ox_bound(Q, 't', -Inf, 5, 'name', 'top'),            'ox_bound:duplicate',  '"t"'
  @() ox_lmi(Q, 'pos', eye(2)),                            'ox_lmi:duplicate',    '"pos"'
  @() ox_lmi(Q, 'herm', eye(2)),                           'ox_lmi:duplicate',    '"herm"'
  @() ox_bound(Q, 'X', '>=', eye(2), 'name', '1st'),       'ox_bound:badName',    'identifier'
  @() ox_bound(Q, 'X', '>=', eye(2), 'name', 'a b'),       'ox_bound:badName',    'identifier'
  @() ox_bound(Q, 'X', '>=', eye(2), 'name', 7),           'ox_bound:badName',    'identifier'
  @() ox_bound(Q, 'X', '>=', eye(2), 'name'),              'ox_bound:badSize',    '''name'', NAME'
};
for k = 1:size(twice, 1)
  ok = checkMessage(ok, twice{k, :});
end
% An unnamed second bound on a named scalar bound combines and keeps its name.
Q2 = ox_bound(Q, 't', -Inf, 4);
ok = ox_check(ok, numel(Q2.bounds) == 1 && strcmp(Q2.bounds(1).name, 'pos') && isequal(Q2.bounds(1).up, [4; 4]), ...
              'an unnamed bound on a named one combines and keeps the name "pos"');
Q = ox_cost(Q, 'X');
[xq, iq] = ox_sdp(ox_compile(Q), quiet);
unknown = {
  @() ox_dual(Q, xq, iq, 'nothing'),    'ox_dual:unknownName', 'main, pos, herm'
  @() ox_dual(Q, iq, 'nothing'),        'ox_dual:unknownLmi',  '"nothing"'
  @() ox_dual(Q, xq, iq, 7),            'ox_dual:unknownName', 'character vector'
  @() ox_dual(Q, xq, struct('Z', {{}}), 'main'), 'ox_dual:badInfo', 'ox_sdp'
  @() ox_dual(Q, xq, rmfield(iq, 'zlo'), 'pos'), 'ox_dual:badInfo', 'zlo'
  @() ox_dual(Q, 'main'),               'ox_dual:badInfo',     'ox_dual(P, x, info, name)'
};
for k = 1:size(unknown, 1)
  ok = checkMessage(ok, unknown{k, :});
end
ok = ox_check(ok, isequal(size(ox_dual(Q, xq, iq, 'herm')), [4 4]), 'a Hermitian bound''s dual is its 2n x 2n real form');

% The complex form W of a Hermitian bound's dual: minimise real(trace(C' H))
% over H >= L (or -C over H <= L) is H = L with the dual W = C.
Ch = [3 1i 0.5; -1i 2 0.2i; 0.5 -0.2i 4];
Lh = [1 0.3i 0; -0.3i 1 0.1; 0 0.1 1];
for side = {'>=', '<='}
  sgn = 1 - 2 * strcmp(side{1}, '<=');
  H3 = ox_var(ox_problem(), 'H', 'hermitian', 3);
  H3 = ox_bound(H3, 'H', side{1}, Lh, 'name', 'bound');
  H3 = ox_cost(H3, 'H', sgn * Ch);
  [xh, ih] = ox_sdp(ox_compile(H3), struct('verbose', false));
  [Zh, Wh] = ox_dual(H3, xh, ih, 'bound');
  ok = ox_check_close(ok, Wh, Ch, 1e-6, 'H %s L: the complex dual W is C (%s)', side{1}, ih.status);
  ok = ox_check(ok, isequal(size(Zh), [6 6]) && min(eig((Wh + Wh') / 2)) > -1e-8, ...
                'H %s L: D stays the 6 x 6 real form, W >= 0', side{1});
end
[D1, W1] = ox_dual(Q, xq, iq, 'main');
ok = ox_check(ok, isequal(D1, W1), 'W is D for an LMI');

% ---- Messages that name what is wrong and say what to do ----
R = ox_problem();
R = ox_var(R, 'X', 'symmetric', 2);
R = ox_var(R, 'Z', 'skew', 2);
R = ox_var(R, 'M', 'rect', [2 3]);
R = ox_var(R, 't', 'scalar');
R = ox_lmi(R, 'first', eye(2));
R = ox_term(R, 'first', 'X', eye(2));
R = ox_lmi(R, 'second', eye(2));
R = ox_term(R, 'second', 't', eye(2));
Rc = ox_compile(ox_cost(R, 'X'));
bad = Rc;
bad.lmi{2}.constTerm(1, 1) = NaN;
noCone = ox_problem();
noCone = ox_var(noCone, 'u', 'scalar', 2);
noCone = ox_equal(noCone, 'u', [1; 1], 1);
messages = {
  @() ox_sdp(R),                           'ox_sdp:missingField',  'ox_compile'
  @() ox_cost(R, 'Z'),                     'ox_cost:missingCoef',  '"Z"'
  @() ox_cost(R, 'M'),                     'ox_cost:missingCoef',  '[2 3]'
  @() ox_cost(R),                          'ox_cost:unknownVar',   'name the variable'
  @() ox_cost(R, 'W'),                     'ox_cost:unknownVar',   '"W"; declare it with ox_var first (variables: X, Z, M, t)'
  @() ox_term(R, 'third', 'X', eye(2)),    'ox_term:unknownLmi',   '"third"; declare it with ox_lmi first (LMIs: first, second)'
  @() ox_sdp(bad),                         'ox_sdp:badConstTerm',  'LMI "second"'
  @() ox_sdp(ox_compile(noCone)),          'ox_sdp:noCone',        'ox_bound'
};
for k = 1:size(messages, 1)
  ok = checkMessage(ok, messages{k, :});
end
% Without a coefficient: the sum of a scalar variable's entries, the trace
% of a symmetric one.
S = ox_var(R, 'y', 'scalar', 3);
ok = ox_check(ok, isequal(ox_compile(ox_cost(S, 'y')).c, ox_compile(ox_cost(S, 'y', [1; 1; 1])).c) && ...
              isequal(ox_compile(ox_cost(S, 'X')).c, ox_compile(ox_cost(S, 'X', eye(2))).c), ...
              'ox_cost(P, var) is sum(y) for a scalar and trace(X) for a symmetric variable');
% A variable in no constraint with a cost: the reason names it, entry and all.
reasons = {
  'w', 'scalar', 1, 1,      'variable "w" is in no constraint'
  'w', 'scalar', 3, [0; 2; 0], 'entry 2 of variable "w"'
  'W', 'symmetric', 2, [0 1; 1 0], 'entry (2,1) of variable "W"'
  'W', 'rect', [2 2], [0 0; 0 1], 'entry (2,2) of variable "W"'
};
for k = 1:size(reasons, 1)
  [nm, kind, dims, C, want] = reasons{k, :};
  U = ox_cost(ox_var(R, nm, kind, dims), nm, C);
  [~, iu] = ox_sdp(ox_compile(U), quiet);
  ok = ox_check(ok, strcmp(iu.status, 'unbounded') && ~isempty(strfind(iu.reason, want)), ...
                '%s %s in no constraint: reason "%s"', kind, nm, iu.reason);
end

% ---- The header and the closing line of a verbose solve ----
text = evalc('[xv, iv] = ox_sdp(ox_compile(P), struct(''verbose'', true));');
lines = strsplit(strtrim(text), "\n");
want = {'^ox: interior-point method', ...
        '^variables +6: 1 symmetric block \(order 2\), 1 skew block \(order 2\), 2 scalars$', ...
        '^constraints 2 LMI blocks \(orders 2 \(x2\)\), 2 equalities, 2 scalar bounds \(1 lower, 1 upper\), 1 Hermitian upper bound \(order 2\)$', ...
        '^method +nt \(chosen by method auto\)', '^tolerances +relgap 1e-08, pres 1e-08, dres 1e-08; reduced 1e-06$', ...
        '^iter +primal'};
for k = 1:numel(want)
  ok = ox_check(ok, numel(lines) >= k && ~isempty(regexp(lines{k}, want{k}, 'once')), 'verbose line %d: %s', k, ...
                lines{min(k, end)});
end
closing = sprintf('ox: solved after %d iterations', iv.iterations);
ok = ox_check(ok, strncmp(lines{end}, closing, numel(closing)) && ...
              ~isempty(strfind(lines{end}, sprintf('primal %.10e', iv.primal))), 'closing line: %s', lines{end});
ok = ox_check(ok, isempty(evalc('ox_sdp(ox_compile(P), quiet);')), 'verbose false prints nothing');

ox_finish(ok);

