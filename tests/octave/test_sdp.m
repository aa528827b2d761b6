% ox_sdp and ox_sdpa: small SDPLIB problems (values against optima.csv,
% the certificates of infp1 and infd1), problems with a closed-form answer
% (LP only, equalities, a symmetric matrix variable, bounds, a variable
% that only an equality holds), the status paths, the factor columns of
% ox_sdpa and the refusal of problem structs and options that do not fit.
% (How many kernel calls a solve makes is counted in the C++ tests of the
% solver core.)
ok = true;
here = fileparts(mfilename('fullpath'));
lib = fullfile(here, '..', '..', 'data', 'sdplib');
quiet = struct('verbose', false);

% References: the high-precision value where optima.csv has one.
fid = fopen(fullfile(lib, 'optima.csv'));
fgetl(fid);
ref = struct();
while true
  l = fgetl(fid);
  if ~ischar(l), break; end
  t = strsplit(l, ',');
  if numel(t) < 6, t{6} = ''; end
  v = str2double(t{6});
  if isnan(v), v = str2double(t{4}); end
  ref.(strrep(t{1}, '-', '_')) = v;
end
fclose(fid);

% SDPLIB problems that end solved to the default tolerance.
for name = {'truss1', 'truss3', 'truss4', 'theta1', 'qap5', 'gpp100', 'control2'}
  p = ox_read_sdpa(fullfile(lib, [name{1} '.dat-s']));
  [x, info] = ox_sdp(p, quiet);
  want = ref.(name{1});
  ok = ox_check(ok, strcmp(info.status, 'solved'), '%s: status %s', name{1}, info.status);
  ok = ox_check(ok, abs(info.primal - want) <= 1e-6 * abs(want), '%s: value %.10g, reference %.10g', ...
                name{1}, info.primal, want);
  ok = ox_check(ok, info.relgap <= 1e-8 && info.pres <= 1e-8 && info.dres <= 1e-8, ...
                '%s: relgap %.1e, pres %.1e, dres %.1e', name{1}, info.relgap, info.pres, info.dres);
  ok = ox_check(ok, abs(p.c' * x - info.primal) <= 1e-12 * max(1, abs(want)), '%s: c''x is info.primal', name{1});
  % The dual point: Z >= 0 per block and <A_k, Z> = c_k.
  AZ = zeros(numel(x), 1);
  mineig = Inf;
  for b = 1:numel(p.lmi)
    AZ = AZ + p.lmi{b}.At' * info.Z{b}(:);
    mineig = min(mineig, min(eig(info.Z{b})));
  end
  AZ = AZ + p.lp.G' * info.Z{end};
  ok = ox_check(ok, norm(AZ - p.c) <= 1e-7 * (1 + norm(p.c)) && mineig > -1e-10, ...
                '%s: dual feasible (residual %.1e, least eigenvalue %.1e)', name{1}, norm(AZ - p.c), mineig);
  % The primal point: every block A_b(x) >= 0 to rounding (gpp100's block
  % is reduced at set-up and its variable 1, of cost 0 and coefficient
  % e e', given back at about 5e4).
  worst = 0;
  for b = 1:numel(p.lmi)
    d = size(p.lmi{b}.constTerm, 1);
    Sb = p.lmi{b}.constTerm + reshape(p.lmi{b}.At * x, d, d);
    worst = min(worst, min(eig((Sb + Sb') / 2)) / max(1, norm(Sb, 'fro')));
  end
  ok = ox_check(ok, worst > -1e-9, '%s: primal feasible (least relative eigenvalue %.1e)', name{1}, worst);
end

% control1 ends at 1e-8 only just (solved or stalled with the BLAS's
% rounding). hinf1, hinf2 and hinf3 have no strictly feasible dual point:
% x grows without bound along a direction of cost 0 (to |x| = 2e6 on
% hinf1), and the condition of the Newton system passes 1/eps before the
% gap reaches 1e-8; they end stalled, or inaccurate when the best point
% meets 1e-6. Every run ends without an error, 'solved' only with all
% three measures at most 1e-8, else with the best point of the history; its measures and value are
% bounded by what the runs reach (hinf1 3e-8 and 3e-8 off the
% reference, hinf2 1.2e-7 and 2.8e-7, hinf3 9e-7 and 2e-6), with a
% margin for the BLAS's rounding, within 60 iterations.
for t = {'control1', 1e-8, 1e-6; 'hinf1', 3e-7, 1e-6; 'hinf2', 5e-7, 1e-6; 'hinf3', 2e-6, 4e-6}'
  name = t{1};
  p = ox_read_sdpa(fullfile(lib, [name '.dat-s']));
  [x, info] = ox_sdp(p, quiet);
  want = ref.(name);
  worst = max([info.relgap, info.pres, info.dres]);
  ok = ox_check(ok, strcmp(info.status, 'solved') && worst <= 1e-8 || strcmp(info.status, 'stalled') || ...
                strcmp(info.status, 'inaccurate') && worst <= 1e-6, ...
                '%s: %s (%s), measures up to %.1e', name, info.status, info.reason, worst);
  ok = ox_check(ok, worst <= t{2} && info.iterations <= 60, '%s: measures up to %.1e (at most %.0e), %d iterations', ...
                name, worst, t{2}, info.iterations);
  ok = ox_check(ok, abs(info.primal - want) <= t{3} * abs(want) && abs(p.c' * x - info.primal) < 1e-12 * abs(want), ...
                '%s: value %.10g, reference %.10g', name, info.primal, want);
  best = min(max([info.history(:, 5), info.history(:, 6), info.history(:, 7)], [], 2));
  ok = ox_check(ok, worst == best, '%s: the best point of the history', name);
end

% A loose tol on feasible problems: solved (or inaccurate), never a
% certificate, and the value within what that tol allows.
for name = {'truss1', 'truss2', 'truss4', 'theta1', 'control1', 'control2', 'hinf1', 'hinf2', 'qap5'}
  p = ox_read_sdpa(fullfile(lib, [name{1} '.dat-s']));
  want = ref.(name{1});
  for tol = [0.1 0.01]
    [x, info] = ox_sdp(p, struct('verbose', false, 'tol', tol));
    ok = ox_check(ok, any(strcmp(info.status, {'solved', 'inaccurate'})) && ...
                  abs(info.primal - want) <= 4 * tol * (1 + abs(want)), '%s at tol %g: %s, value %.6g, reference %.6g', ...
                  name{1}, tol, info.status, info.primal, want);
  end
end

% infp1: no x makes F(x) psd; info.Z is the certificate.
p = ox_read_sdpa(fullfile(lib, 'infp1.dat-s'));
[x, info] = ox_sdp(p, quiet);
ok = ox_check(ok, strcmp(info.status, 'infeasible'), 'infp1: status %s', info.status);
Z = info.Z{1};
AZ = p.lmi{1}.At' * Z(:);
ok = ox_check(ok, min(eig(Z)) > -1e-10 && abs(sum(sum(p.lmi{1}.constTerm .* Z)) + 1) < 1e-12 && ...
              norm(AZ) <= 1e-8 * max(1, norm(p.c)), 'infp1: certificate Z >= 0, <A0, Z> = -1, |<A_k, Z>| %.1e', norm(AZ));
% infd1: the dual is infeasible; x is a direction of unbounded descent.
p = ox_read_sdpa(fullfile(lib, 'infd1.dat-s'));
[x, info] = ox_sdp(p, quiet);
ok = ox_check(ok, strcmp(info.status, 'unbounded'), 'infd1: status %s', info.status);
Ad = reshape(p.lmi{1}.At * x, 30, 30);
ok = ox_check(ok, abs(p.c' * x + 1) < 1e-12 && min(eig((Ad + Ad') / 2)) > -1e-7 * norm(Ad, 'fro'), ...
              'infd1: direction c''x = -1, A(x) - A(0) >= 0 (least eigenvalue %.1e)', min(eig((Ad + Ad') / 2)));

% Closed forms in SDPA form: lambda_max(A) = min t s.t. t I - A >= 0, and
% the same with a diagonal block that bounds t from below (t >= 7).
A = [2 1 0; 1 3 1; 0 1 -1];
[x, info] = ox_sdp(ox_sdpa(1, {sparse(A), speye(3)}, 3), quiet);
ok = ox_check_close(ok, x, max(eig(A)), 1e-8, 'lambda_max by t I - A >= 0 (%s)', info.status);
F0 = blkdiag(sparse(A), 7); F1 = speye(4);
[x, info] = ox_sdp(ox_sdpa(1, {F0, F1}, [3 -1]), quiet);
ok = ox_check_close(ok, x, 7, 1e-8, 'lambda_max with an LP row t >= 7 (%s)', info.status);

% A block of order 1 (sparse F_k of 1 x 1): min t s.t. t - 2 >= 0.
[x, info] = ox_sdp(ox_sdpa(1, {sparse(2), speye(1)}, 1), quiet);
ok = ox_check_close(ok, x, 2, 1e-8, 'a block of order 1 (%s)', info.status);

% LP only: min c'x over the simplex, x >= 0 (LP rows), sum(x) = 1.
c = [3; -1; 2; -0.5];
lp.layout = [0 0 0 4]; lp.c = c; lp.lmi = {};
lp.lp = struct('G', speye(4), 'h', zeros(4, 1));
lp.E = ones(1, 4); lp.f = 1;
[x, info] = ox_sdp(lp, quiet);
ok = ox_check_close(ok, x, [0; 1; 0; 0], 1e-7, 'LP over the simplex (%s, %d iterations)', ...
                    info.status, info.iterations);
ok = ox_check_close(ok, info.dual, -1, 1e-7, 'LP: dual value');
ok = ox_check_close(ok, info.Z{end}, c + 1, 1e-7, 'LP: duals of x >= 0 are c - min(c)');

% Equalities: a repeated row is dropped, inconsistent rows are a
% certificate (E' y = 0, f' y = 1) before any iteration.
lq = lp; lq.c = [1; 2; 3; 4]; lq.E = [ones(1, 4); ones(1, 4)]; lq.f = [1; 1];
[x, info] = ox_sdp(lq, quiet);
ok = ox_check_close(ok, x, [1; 0; 0; 0], 1e-7, 'a repeated equality (%s)', info.status);
ok = ox_check_close(ok, lq.E' * info.y + info.Z{end}, lq.c, 1e-7, 'a repeated equality: the dual');
lq.f = [1; 2];
[x, info] = ox_sdp(lq, quiet);
ok = ox_check(ok, strcmp(info.status, 'infeasible') && norm(lq.E' * info.y) < 1e-12 && ...
              abs(lq.f' * info.y - 1) < 1e-12 && info.iterations == 0, ...
              'inconsistent equalities: infeasible, y a certificate (%s)', info.reason);

% A symmetric matrix variable: min <C, X> s.t. trace(X) = 1, X >= 0 is
% lambda_min(C). The LMI has the one term X = I' X I; At is formed here.
C = [2 -1 0; -1 2 -1; 0 -1 3];
sp.layout = [1 0 0 0 3];
low = tril(true(3)); I3 = eye(3);
sp.c = C(low) .* (2 - I3(low));
sp.lmi = {struct('symCounts', [1 0 0], 'symPlusFactors', eye(3), 'constTerm', zeros(3))};
sp.E = I3(low)'; sp.f = 1;
[x, info] = ox_sdp(sp, quiet);
Xs = zeros(3); Xs(tril(true(3))) = x; Xs = Xs + tril(Xs, -1)';
ok = ox_check_close(ok, info.primal, min(eig(C)), 1e-8, 'min <C, X>, trace X = 1 (%s)', info.status);
ok = ox_check_close(ok, trace(Xs), 1, 1e-10, 'trace X = 1 at the solution');
ok = ox_check_close(ok, info.y, min(eig(C)), 1e-7, 'the multiplier of trace X = 1');

% Bounds (oxbox): a box alone, and a box with an LMI that cuts a corner.
bx.layout = [0 0 0 2]; bx.c = [1; -2]; bx.lmi = {}; bx.lo = [-1; -1]; bx.up = [3; 3];
[x, info] = ox_sdp(bx, quiet);
ok = ox_check_close(ok, x, [-1; 3], 1e-7, 'box only (%s)', info.status);
ok = ox_check_close(ok, [info.zlo, info.zup], [1 0; 0 2], 1e-7, 'box: the bound duals');
bl = ox_sdpa([1; -2], {sparse([0 0; 0 -2]), sparse([1 0; 0 0]), sparse([0 0; 0 -1])}, 2);
bl.lo = [-1; -Inf]; bl.up = [Inf; 1.5];     % LMI diag(x1, 2 - x2) >= 0; x1 >= -1, x2 <= 1.5
[x, info] = ox_sdp(bl, quiet);
ok = ox_check_close(ok, x, [0; 1.5], 1e-7, 'bounds with an LMI (%s)', info.status);
ok = ox_check_close(ok, [info.zlo, info.zup], [0 0; 0 2], 1e-7, 'bounds with an LMI: the bound duals');

% Hermitian bounds (oxfloor, oxceil): max trace(X) s.t. 0 <= X + iY <= U
% is X + iY = U (X = Usym, Y' = Uskew's skew part), value -trace(Usym).
Us = [2 0.5 0; 0.5 1 0.2; 0 0.2 3]; Uk = [0 0.3 -0.1; 0 0 0.4; 0 0 0];
hm.layout = [1 1 0 0 3 3]; hm.c = [-1; 0; 0; -1; 0; -1; zeros(3, 1)]; hm.lmi = {};
hm.floor = struct('symIndex', 1, 'skewIndex', 1, 'Lsym', zeros(3), 'Lskew', zeros(3));
hm.ceil = struct('symIndex', 1, 'skewIndex', 1, 'Usym', Us, 'Uskew', Uk);
[x, info] = ox_sdp(hm, quiet);
Yt = Uk - Uk';                            % Y' = skew part of Uskew, so Y = -Yt
ok = ox_check_close(ok, x, [Us(1, 1); Us(2, 1); Us(3, 1); Us(2, 2); Us(3, 2); Us(3, 3); ...
                    -Yt(2, 1); -Yt(3, 1); -Yt(3, 2)], 1e-7, 'Hermitian bounds: X + iY = U (%s)', info.status);
ok = ox_check(ok, numel(info.Z) == 3 && isequal(size(info.Z{1}), [6 6]), 'Hermitian bounds: a 6 x 6 dual each');
bad = hm; bad.ceil.skewIndex = 2;
ok = ox_check_error(ok, @() ox_sdp(bad, quiet), 'ox_sdp:badFloor', 'Hermitian bound: skewIndex out of range');
bad = hm; bad.floor.Lsym = zeros(2);
ok = ox_check_error(ok, @() ox_sdp(bad, quiet), 'ox_sdp:badFloor', 'Hermitian bound: Lsym too small');
bad = hm; bad.floor = rmfield(bad.floor, 'Lskew');
ok = ox_check_error(ok, @() ox_sdp(bad, quiet), 'ox_sdp:badFloor', 'Hermitian bound: Lskew missing');

% A variable that only an equality holds: min x2, 2 - x1 >= 0, x1 + x2 = 1.
fr.layout = [0 0 0 2]; fr.c = [0; 1]; fr.lmi = {};
fr.lp = struct('G', sparse([-1 0]), 'h', 2); fr.E = [1 1]; fr.f = 1;
[x, info] = ox_sdp(fr, quiet);
ok = ox_check_close(ok, x, [2; -1], 1e-7, 'variable in an equality only (%s)', info.status);
% A variable in no constraint: with a cost, unbounded at once; without, 0.
fr.E = zeros(0, 2); fr.f = zeros(0, 1);
[x, info] = ox_sdp(fr, quiet);
ok = ox_check(ok, strcmp(info.status, 'unbounded') && isequal(x, [0; -1]) && info.iterations == 0, ...
              'variable in no constraint with a cost: unbounded, direction -e2');
fr.c = [-1; 0];
[x, info] = ox_sdp(fr, quiet);
ok = ox_check_close(ok, x, [2; 0], 1e-7, 'variable in no constraint without a cost (%s)', info.status);

% No variable in any constraint and every cost 0: a status, not an error
% (an LMI of constant terms alone, then an LP row 1 + 0 x >= 0).
nv.layout = [0 0 0 2]; nv.c = [0; 0]; nv.lmi = {struct('constTerm', eye(2))};
[x, info] = ox_sdp(nv, quiet);
ok = ox_check(ok, strcmp(info.status, 'solved') && isequal(size(x), [2 1]) && all(isfinite(x)), ...
              'no variable in any constraint, cost 0: %s', info.status);
nv.lmi = {}; nv.lp = struct('G', sparse(1, 2), 'h', 1);
[x, info] = ox_sdp(nv, quiet);
ok = ox_check(ok, strcmp(info.status, 'solved') && isequal(size(x), [2 1]), ...
              'the same with an LP row of zeros: %s', info.status);

% Optima that are not unique, on random problems of known value: the LMI
% F0 + sum x_i F_i >= 0 meets a dual Z >= 0 at S = Q diag(s, 0) Q' with
% Z = Q diag(0, z) Q' and c_i = <F_i, Z>, so the value is -<F0, Z>.
% 'free': k variables w in equalities D x + B w = f alone, B of rank k - 1,
% cost B'u on w and D'u added to x's (the value gains u'f; every w along
% null(B) is optimal). 'dependent': m coefficient matrices in a span of
% dimension 2 to 4, m above d(d+1)/2 (every x + null direction is optimal).
for t = {'free', 3; 'free', 6; 'free', 10; 'free', 17; 'dependent', 2; 'dependent', 7; 'dependent', 11; ...
         'dependent', 20}'
  seed = t{2};
  randn('seed', seed); rand('seed', seed);
  d = 3 + mod(seed, 4); r = 1 + mod(seed, d - 1);
  [Q, ~] = qr(randn(d));
  S = Q * diag([rand(r, 1) + 0.5; zeros(d - r, 1)]) * Q'; S = (S + S') / 2;
  Z = Q * diag([zeros(r, 1); rand(d - r, 1) + 0.5]) * Q'; Z = (Z + Z') / 2;
  if strcmp(t{1}, 'dependent')
    k = 2 + mod(seed, 3); m = d * (d + 1) / 2 + 2 + mod(seed, 5);
    G = randn(d * d, k); G = G + reshape(permute(reshape(G, d, d, k), [2 1 3]), d * d, k);
    Fm = G * randn(k, m);                    % column i: vec(F_i)
  else
    m = 3 + mod(seed, 3);
    Fm = randn(d * d, m); Fm = Fm + reshape(permute(reshape(Fm, d, d, m), [2 1 3]), d * d, m);
  end
  F0 = S - reshape(Fm * randn(m, 1), d, d);
  F = [{sparse(-F0)}, arrayfun(@(i) sparse(reshape(Fm(:, i), d, d)), 1:m, 'UniformOutput', false)];
  c = Fm' * Z(:);
  want = -sum(sum(F0 .* Z));
  prob = ox_sdpa(c, F, d);
  if strcmp(t{1}, 'free')
    k = 2 + mod(seed, 3);
    B = randn(k - 1, k - 1) * randn(k - 1, k); D = randn(k - 1, m); u = randn(k - 1, 1);
    prob.layout(4) = m + k;
    prob.c = [c + D' * u; B' * u];
    prob.lmi{1}.At = [prob.lmi{1}.At, sparse(d * d, k)];
    prob.lmi{1}.scalarCounts = [prob.lmi{1}.scalarCounts; zeros(k, 2)];
    prob.E = [D, B]; prob.f = D * randn(m, 1) + B * randn(k, 1);
    want = want + u' * prob.f;
  end
  [x, info] = ox_sdp(prob, quiet);
  ok = ox_check(ok, strcmp(info.status, 'solved') && abs(info.primal - want) <= 1e-7 * (1 + abs(want)), ...
                '%s, seed %d (m %d, d %d): %s, value %.10g, known %.10g', t{1}, seed, numel(prob.c), d, ...
                info.status, info.primal, want);
end

% Status paths: an iteration limit, and verbose output.
p = ox_read_sdpa(fullfile(lib, 'truss1.dat-s'));
[x, info] = ox_sdp(p, struct('verbose', false, 'maxIter', 3));
ok = ox_check(ok, strcmp(info.status, 'limit') && info.iterations == 3 && size(info.history, 1) == 4 && ...
              numel(x) == 6, 'maxIter 3: status %s after %d iterations', info.status, info.iterations);
out = evalc('ox_sdp(ox_sdpa(1, {sparse(A), speye(3)}, 3), struct(''verbose'', true));');
lines = strsplit(strtrim(out), "\n");
[~, info] = ox_sdp(ox_sdpa(1, {sparse(A), speye(3)}, 3), quiet);
% The problem's header (5 lines), the column heads, one line per iteration
% from 0, the closing line.
ok = ox_check(ok, numel(lines) == info.iterations + 8 && strncmp(lines{1}, 'ox: ', 4) && ...
              ~isempty(strfind(lines{6}, 'pres')) && strncmp(lines{end}, 'ox: solved after', 16), ...
              'verbose: a header, one line per iteration and a closing line (%d lines)', numel(lines));

% The example of help ox_sdp runs as printed.
text = evalc('help ox_sdp');
lines = strsplit(text, "\n");
at = find(~cellfun(@isempty, strfind(lines, 'Example:')), 1);
indent = @(l) numel(l) - numel(regexprep(l, '^\s+', ''));
code = {};
for k = at + 1:numel(lines)       % the lines indented deeper than 'Example:'
  if indent(lines{k}) <= indent(lines{at}), break; end
  code{end + 1} = strtrim(lines{k});  %#ok<AGROW>
end
clear t info
evalc(strjoin(code, "\n"));
ok = ox_check(ok, numel(code) >= 2 && exist('info', 'var') && strcmp(info.status, 'solved') && ...
              abs(t - max(eig(M))) < 1e-7, 'help ox_sdp: the example runs (%d lines)', numel(code));

% ox_sdpa: exact columns for diagonal entries and off-diagonal pairs, the
% eigendecomposition where it needs fewer (a dense rank-one block).
u = [1; 2; -1];
F = {sparse(3, 3), sparse([0 0 0; 0 -4 0; 0 0 0]), sparse([0 3 0; 3 0 0; 0 0 0]), sparse(u * u')};
q = ox_sdpa([0; 0; 0], F, 3);
L = q.lmi{1};
ok = ox_check(ok, isequal(L.scalarCounts, [0 1; 1 1; 1 0]), 'ox_sdpa: column counts %s', mat2str(L.scalarCounts));
ok = ox_check_close(ok, L.scalarMinusColumns(:, 1), [0; 2; 0], 0, 'ox_sdpa: -4 e2 e2'' is the column 2 e2');
ok = ox_check_close(ok, [L.scalarPlusColumns(:, 1), L.scalarMinusColumns(:, 2)], ...
                    sqrt(1.5) * [1 1; 1 -1; 0 0], 1e-15, 'ox_sdpa: 3 (e1 e2'' + e2 e1'') is (e1 + e2), (e1 - e2)');
ok = ox_check_close(ok, L.scalarPlusColumns(:, 2) * L.scalarPlusColumns(:, 2)', u * u', 1e-14, ...
                    'ox_sdpa: u u'' is one column');
ok = ox_check(ok, isequal(full(L.At), [zeros(9, 0), reshape(full(F{2}), 9, 1), reshape(full(F{3}), 9, 1), ...
              reshape(full(F{4}), 9, 1)]) && isequal(L.constTerm, zeros(3)), 'ox_sdpa: At and constTerm from F');
cases = {
  'c not a vector',        @() ox_sdpa(ones(2), {speye(2), speye(2)}, 2)
  'F of the wrong length', @() ox_sdpa(1, {speye(2)}, 2)
  'F_k of the wrong size', @() ox_sdpa(1, {speye(2), speye(3)}, 2)
  'F_k not symmetric',     @() ox_sdpa(1, {speye(2), sparse([0 1; 0 0])}, 2)
  'NaN in F_k',            @() ox_sdpa(1, {speye(2), sparse([NaN 0; 0 1])}, 2)
  'Inf in c',              @() ox_sdpa(Inf, {speye(2), speye(2)}, 2)
  'a block size 0',        @() ox_sdpa(1, {speye(2), speye(2)}, [2 0])
};
for k = 1:size(cases, 1)
  ok = ox_check_error(ok, cases{k, 2}, 'ox_sdpa:badInput', 'ox_sdpa: %s', cases{k, 1});
end

% Problem structs and options that do not fit: an error ox_sdp:<reason>
% before any work.
guard = quiet;
g = ox_sdpa([1; 0.5], {sparse([1 0; 0 2]), speye(2), sparse([0 1; 1 0])}, 2);
g.lmi{1} = rmfield(g.lmi{1}, 'At');
mod = @(f, v) setfield(g, f, v);
modl = @(f, v) setfield(g, 'lmi', {setfield(g.lmi{1}, f, v)});
cases = {
  'prob not a struct',          @() ox_sdp(1, guard),                                  'ox_sdp:badProblem'
  'no layout',                  @() ox_sdp(rmfield(g, 'layout'), guard),               'ox_sdp:missingField'
  'layout not integer',         @() ox_sdp(mod('layout', [0 0 0 1.5]), guard),         'ox_sdp:badLayout'
  'layout too short',           @() ox_sdp(mod('layout', [1 0 0 2]), guard),           'ox_sdp:badLayout'
  'c of the wrong length',      @() ox_sdp(mod('c', [1; 2; 3]), guard),                'ox_sdp:badCost'
  'c with NaN',                 @() ox_sdp(mod('c', [1; NaN]), guard),                 'ox_sdp:badCost'
  'lmi not a cell',             @() ox_sdp(mod('lmi', 3), guard),                      'ox_sdp:badLmi'
  'constTerm not square',       @() ox_sdp(modl('constTerm', ones(2, 3)), guard),      'ox_sdp:badConstTerm'
  'constTerm not symmetric',    @() ox_sdp(modl('constTerm', [1 2; 0 1]), guard),      'ox_sdp:badConstTerm'
  'scalarCounts of wrong size', @() ox_sdp(modl('scalarCounts', [1 0]), guard),        'ox_sdp:badCounts'
  'scalarCounts negative',      @() ox_sdp(modl('scalarCounts', [1 0; -1 0]), guard),  'ox_sdp:badCounts'
  'columns of the wrong count', @() ox_sdp(modl('scalarPlusColumns', eye(2)), guard),  'ox_sdp:badFactors'
  'columns with fewer rows',    @() ox_sdp(modl('scalarMinusColumns', [1 1]), guard),  'ox_sdp:badFactors'
  'sym factors without blocks', @() ox_sdp(modl('symPlusFactors', eye(2)), guard),     'ox_sdp:badFactors'
  'At of the wrong size',       @() ox_sdp(modl('At', sparse(3, 2)), guard),           'ox_sdp:badAt'
  'lp.G of the wrong width',    @() ox_sdp(mod('lp', struct('G', sparse(1, 3), 'h', 0)), guard), 'ox_sdp:badLp'
  'lp.h of the wrong length',   @() ox_sdp(mod('lp', struct('G', sparse(1, 2), 'h', [0; 0])), guard), 'ox_sdp:badLp'
  'E of the wrong width',       @() ox_sdp(mod('E', [1 1 1]), guard),                  'ox_sdp:badEquality'
  'f of the wrong length',      @() ox_sdp(setfield(mod('E', [1 1]), 'f', [1; 2]), guard), 'ox_sdp:badEquality'
  'lo of the wrong length',     @() ox_sdp(mod('lo', 0), guard),                       'ox_sdp:badBounds'
  'lo >= up',                   @() ox_sdp(setfield(mod('lo', [0; 0]), 'up', [1; 0]), guard), 'ox_sdp:badBounds'
  'lo = +Inf',                  @() ox_sdp(mod('lo', [Inf; 0]), guard),                'ox_sdp:badBounds'
  'no inequality at all',       @() ox_sdp(mod('lmi', {}), guard),                     'ox_sdp:noCone'
  'unknown option',             @() ox_sdp(g, struct('tolerance', 1)),                 'ox_sdp:badOption'
  'tol not positive',           @() ox_sdp(g, struct('tol', 0)),                       'ox_sdp:badOption'
  'step not below 1',           @() ox_sdp(g, struct('step', 1)),                      'ox_sdp:badOption'
  'a module handle: no option', @() ox_sdp(g, struct('oxcore', @oxcore)),              'ox_sdp:badOption'
  'maxIter 1.5',                @() ox_sdp(g, struct('maxIter', 1.5)),                 'ox_sdp:badOption'
  'maxIter 2.5',                @() ox_sdp(g, struct('maxIter', 2.5)),                 'ox_sdp:badOption'
  'maxIter 0',                  @() ox_sdp(g, struct('maxIter', 0)),                   'ox_sdp:badOption'
  'a string for tol',           @() ox_sdp(g, struct('tol', '1e-8')),                  'ox_sdp:badOption'
  'a string for maxIter',       @() ox_sdp(g, struct('maxIter', 'many')),              'ox_sdp:badOption'
  'a vector for step',          @() ox_sdp(g, struct('step', [0.9 0.95])),             'ox_sdp:badOption'
  'a complex tol',              @() ox_sdp(g, struct('tol', 1e-8 + 1i)),               'ox_sdp:badOption'
  'verbose 2',                  @() ox_sdp(g, struct('verbose', 2)),                   'ox_sdp:badOption'
  'an unknown method',          @() ox_sdp(g, struct('method', 'newton')),             'ox_sdp:badOption'
  'opts not a struct',          @() ox_sdp(g, 3),                                      'ox_sdp:badOption'
  'bad opts before a bad prob', @() ox_sdp(1, struct('tolerance', 1)),                 'ox_sdp:badOption'
  'a cell for c',               @() ox_sdp(mod('c', {1; 2}), guard),                   'ox_sdp:badCost'
  'a string for layout',        @() ox_sdp(mod('layout', 'abcd'), guard),              'ox_sdp:badLayout'
  'a cell for lmi{1}',          @() ox_sdp(mod('lmi', {{1}}), guard),                  'ox_sdp:badLmi'
  'a string for constTerm',     @() ox_sdp(modl('constTerm', 'ab'), guard),            'ox_sdp:badConstTerm'
  'a complex constTerm',        @() ox_sdp(modl('constTerm', [1 1i; -1i 2]), guard),   'ox_sdp:badConstTerm'
  'a cell for scalarCounts',    @() ox_sdp(modl('scalarCounts', {1, 0; 1, 1}), guard), 'ox_sdp:badCounts'
  'a struct for factor columns', @() ox_sdp(modl('scalarPlusColumns', struct()), guard), 'ox_sdp:badFactors'
  'a string for lp.G',          @() ox_sdp(mod('lp', struct('G', 'ab', 'h', 0)), guard), 'ox_sdp:badLp'
  'lp not a struct',            @() ox_sdp(mod('lp', 1), guard),                       'ox_sdp:badLp'
  'a string for E',             @() ox_sdp(setfield(mod('E', 'ab'), 'f', 1), guard),   'ox_sdp:badEquality'
  'a string for lo',            @() ox_sdp(mod('lo', 'ab'), guard),                    'ox_sdp:badBounds'
  'floor not a struct',         @() ox_sdp(mod('floor', 1), guard),                    'ox_sdp:badFloor'
};
for k = 1:size(cases, 1)
  ok = ox_check_error(ok, cases{k, 2}, cases{k, 3}, 'bad input: %s', cases{k, 1});
end
% Cases that once shared one message: a constant term of the wrong size,
% a missing count table and NaN in the scalar columns each name what is
% wrong; scalar columns that disagree with the given At are refused (not
% overridden); lo = [] is no lower bound, as the message of lo says.
L = g.lmi{1}; L.constTerm = eye(3); wrongA0 = setfield(g, 'lmi', {L});
L = rmfield(g.lmi{1}, 'scalarCounts'); noCounts = setfield(g, 'lmi', {L});
L = g.lmi{1}; L.scalarPlusColumns(1, 1) = NaN; nanCols = setfield(g, 'lmi', {L});
withAt = ox_sdpa([1; 0.5], {sparse([1 0; 0 2]), speye(2), sparse([0 1; 1 0])}, 2);
L = withAt.lmi{1}; L.scalarPlusColumns(:, 1) = 2 * L.scalarPlusColumns(:, 1); otherAt = setfield(withAt, 'lmi', {L});
cases = {
  'constTerm of the wrong size', wrongA0,  'ox_sdp:badConstTerm', 'constTerm is 3 x 3'
  'scalarCounts missing',        noCounts, 'ox_sdp:badCounts',    'scalarCounts is missing'
  'NaN in scalar columns',       nanCols,  'ox_sdp:badFactors',   'scalarPlusColumns holds'
  'columns that disagree with At', otherAt, 'ox_sdp:badAt',       'At does not agree'
  'lo of the wrong length',      mod('lo', [0; 0; 0]), 'ox_sdp:badBounds', '[] for no bounds'
};
for k = 1:size(cases, 1)
  id = ''; msg = '';
  try
    ox_sdp(cases{k, 2}, quiet);
  catch err
    id = err.identifier; msg = err.message;
  end
  ok = ox_check(ok, strcmp(id, cases{k, 3}) && ~isempty(strfind(msg, cases{k, 4})) && strncmp(msg, 'ox_sdp: ', 8), ...
                'bad input: %s (%s: %s)', cases{k, 1}, id, msg);
end
[x, info] = ox_sdp(setfield(setfield(bx, 'lo', []), 'up', [3; 3]), quiet);
ok = ox_check(ok, strcmp(info.status, 'unbounded') && x(1) < 0, 'lo = []: no lower bounds, x1 unbounded below (%s)', ...
              info.status);
[x, info] = ox_sdp(withAt, quiet);
ok = ox_check_close(ok, info.primal, 1.5 + sqrt(3) / 4, 1e-8, 'the guard problem with its At (%s)', info.status);
% Options in their other accepted forms: a logical verbose, an empty value
% (the default), method 'pd' (the one method of earlier versions).
[x, info] = ox_sdp(g, struct('verbose', false, 'gapTol', [], 'method', 'pd', 'maxIter', int32(50)));
ok = ox_check_close(ok, info.primal, 1.5 + sqrt(3) / 4, 1e-8, 'options: logical, empty, ''pd'', int32 (%s)', info.status);

% A problem too large for the memory: 200 000 variables in one equality
% make a Schur matrix of 320 GB; the error names the size and the session
% goes on.
N = 200000;
big = struct('layout', [0 0 0 N], 'c', ones(N, 1), 'lp', struct('G', speye(N), 'h', ones(N, 1)), ...
             'E', sparse(ones(1, N)), 'f', 1);
id = ''; msg = '';
try
  ox_sdp(big, quiet);
catch err
  id = err.identifier; msg = err.message;
end
ok = ox_check(ok, strcmp(id, 'ox_sdp:outOfMemory') && ~isempty(regexp(msg, '\d+ bytes', 'once')), ...
              'out of memory: %s (%s)', id, msg);
% The same for an input that is read in another form: a sparse constant
% term of order 200 000 made dense (320 GB).
big = struct('layout', [0 0 0 1], 'c', 1, 'lmi', {{struct('constTerm', speye(N), 'scalarCounts', [1 0], ...
             'scalarPlusColumns', sparse(1, 1, 1, N, 1))}});
id = ''; msg = '';
try
  ox_sdp(big, quiet);
catch err
  id = err.identifier; msg = err.message;
end
ok = ox_check(ok, strcmp(id, 'ox_sdp:outOfMemory') && ~isempty(regexp(msg, '\d+ bytes', 'once')), ...
              'out of memory reading a sparse constTerm made dense: %s (%s)', id, msg);
clear big

% Every field of a problem (top level, LMI block, Hermitian bound) and
% every option replaced in turn by values of every class and kind: each
% call ends with a status or an error ox_sdp:<reason> whose text starts
% with "ox_sdp: ", never another error.
vals = {[], {}, struct(), 'ab', NaN, Inf, -Inf, -1, 1.5, 1e300, 2^31, sparse(3, 3), int8(3), true, @sin, ...
        zeros(0, 3), zeros(3, 0), ones(5), [1 2; 3 4], 1:3, eye(2), 1i, {1, 2}, single(2), uint64(2^63), ...
        struct('a', {1, 2}), sparse(ones(4, 1)), NaN(2), zeros(1, 1, 2)};
hb = hm; hb.layout = [1 1 0 1 3 3]; hb.c = [hm.c; 1]; hb.lo = -1; hb.up = 1;
probs = {};
for base = {g, hb}
  b = base{1};
  for f = fieldnames(b)'
    for v = 1:numel(vals)
      p = b; p.(f{1}) = vals{v}; probs{end + 1} = p;  %#ok<AGROW>
    end
  end
  if ~isempty(b.lmi)
    for f = [fieldnames(b.lmi{1})', {'symCounts', 'skewPairLeft', 'rectCounts'}]
      for v = 1:numel(vals)
        p = b; L = p.lmi{1}; L.(f{1}) = vals{v}; p.lmi = {L}; probs{end + 1} = p;  %#ok<AGROW>
      end
    end
  end
  for kind = {'floor', 'ceil'}
    if ~isfield(b, kind{1}) || isempty(b.(kind{1})), continue; end
    for f = fieldnames(b.(kind{1}))'
      for v = 1:numel(vals)
        p = b; p.(kind{1}).(f{1}) = vals{v}; probs{end + 1} = p;  %#ok<AGROW>
      end
    end
  end
end
calls = [cellfun(@(p) {p, struct('verbose', false, 'maxIter', 30)}, probs, 'UniformOutput', false), {}];
for o = {'tol', 'maxIter', 'step', 'verbose', 'method', 'gapTol', 'reducedTol'}
  for v = 1:numel(vals)
    calls{end + 1} = {g, struct(o{1}, vals{v})};  %#ok<AGROW>
  end
end
wrong = {};
for k = 1:numel(calls)
  try
    evalc('ox_sdp(calls{k}{:});');
  catch err
    if ~strncmp(err.identifier, 'ox_sdp:', 7) || ~strncmp(err.message, 'ox_sdp: ', 8)
      wrong{end + 1} = sprintf('call %d: %s %s', k, err.identifier, err.message);  %#ok<AGROW>
    end
  end
end
ok = ox_check(ok, isempty(wrong), '%d malformed problems and options: a status or ox_sdp:<reason>%s', ...
              numel(calls), strjoin(strcat({' / '}, wrong), ''));

% The same struct with At missing is fine: At is formed with oxcore [1 0].
% min x1 + x2 / 2 s.t. (x1 - 1)(x1 - 2) >= x2^2, x1 >= 2: x1 = 1.5 + 1 / sqrt(3),
% x2 = -1 / (2 sqrt(3)), the value 1.5 + sqrt(3) / 4. The value is flat to
% second order along the boundary, so x is only as close as the square
% root of the gap.
[x, info] = ox_sdp(g, quiet);
ok = ox_check_close(ok, x, [1.5 + 1 / sqrt(3); -1 / (2 * sqrt(3))], 1e-4, ...
                    'the guard problem, At formed by oxcore (%s)', info.status);
ok = ox_check_close(ok, info.primal, 1.5 + sqrt(3) / 4, 1e-8, 'the guard problem: value');

ox_finish(ok);

