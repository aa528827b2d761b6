% The examples written with the LMI builder, solved by ox_sdp and checked
% against their closed forms: the demo's six problems (within 1e-6 of the
% exact values), the Lyapunov inequality (the solution of the Lyapunov
% equation, as a matrix, and its dual) and several matrix-variable LMIs
% with bounds.
ok = true;
quiet = struct('verbose', false);
ex = ox_examples();
for k = 1:numel(ex)
  % The problem as written against the hand-packed one; the solve takes
  % ox_compile's choice of form (the max-cut goes through its dual), whose
  % x is that of the problem as written.
  prob = ox_compile(ex(k).P, 'written');
  ok = ox_check(ok, isequal(prob.c, ex(k).prob.c(:)), '%s: the builder''s cost is the hand-packed one', ex(k).name);
  [x, info] = ox_sdp(ox_compile(ex(k).P), quiet);
  value = ex(k).sense * info.primal;
  relErr = abs(value - ex(k).exact) / abs(ex(k).exact);
  ok = ox_check(ok, strcmp(info.status, 'solved') && relErr <= 1e-6, ...
                '%s: %s, value %.10f, exact %.10f (relative error %.1e, %d iterations)', ...
                ex(k).name, info.status, value, ex(k).exact, relErr, info.iterations);
  if ~isempty(prob.E)
    ok = ox_check(ok, norm(prob.E * x - prob.f) <= 1e-7, '%s: equality residual %.1e', ex(k).name, ...
                  norm(prob.E * x - prob.f));
  end
end

r = ox_lyapunov();
ok = ox_check(ok, r.relErr <= 1e-6 && r.matrixErr <= 1e-6 && min(eig(r.X)) > 0, ...
              'Lyapunov: trace %.10f, exact %.10f, matrix error %.1e', r.value, r.exact, r.matrixErr);
% Its dual: with X > 0 the dual of X >= 0 vanishes, and the dual of the
% decay LMI -(I + A'X + XA) >= 0 solves A Z + Z A' + I = 0.
n = size(r.X, 1);
Zd = ox_dual(r.P, r.info, 'decay');
Zp = ox_dual(r.P, r.info, 'positive');
Zw = reshape(-(kron(eye(n), r.A) + kron(r.A, eye(n))) \ reshape(eye(n), [], 1), n, n);
ok = ox_check(ok, norm(Zd - Zw) <= 1e-6 * norm(Zw) && norm(Zp) <= 1e-6, ...
              'Lyapunov dual: ||Z - Z0||/||Z0|| = %.1e for A Z0 + Z0 A'' + I = 0, ||Z of X >= 0|| = %.1e', ...
              norm(Zd - Zw) / norm(Zw), norm(Zp));
ok = ox_check_error(ok, @() ox_dual(r.P, r.info, 'nothing'), 'ox_dual:unknownLmi', 'ox_dual: unknown LMI');
ok = ox_check_error(ok, @() ox_dual(r.P, struct('Z', {{}}), 'decay'), 'ox_dual:badInfo', 'ox_dual: info of another problem');
r = ox_matrix_lmis();
ok = ox_check(ok, r.relErr <= 1e-6 && norm(r.R) <= 1 + 1e-6 && abs(trace(r.X) - 2) <= 1e-7, ...
              'matrix LMIs: value %.10f, exact %.10f, ||R|| = %.8f, trace X = %.8f', r.value, r.exact, ...
              norm(r.R), trace(r.X));
ox_finish(ok);
