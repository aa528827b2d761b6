% TEST_EXAMPLES  The barrier method of examples/ on the built modules.
%   Solves the example problems (examples/ox_examples.m) with ox_solve and
%   checks each value against its exact answer and the equalities at the
%   solution; then one case for each option of ox_solve and one for each of
%   its error exits (a start that is not strictly feasible, a line search
%   that finds no step, a Hessian that is not positive definite).
1;

% oxcore for the scalar-only problems, with A negated at every x but the
% start: each trial step leaves the feasible set, so the line search fails.
function [A, s, g, H] = core_feasible_only_at(xs, varargin)
  [A, s, g, H] = oxcore(varargin{:});
  if ~isequal(varargin{19}, xs)
    A = -A;
  end
end

% oxcore with the Hessian negated: no Newton system can be solved.
function [A, s, g, H] = core_negative_hessian(varargin)
  [A, s, g, H] = oxcore(varargin{:});
  H = -H;
end

ok = true;
quiet = struct('verbose', false);
ex = ox_examples();
for k = 1:numel(ex)
  p = ex(k).prob;
  [x, info] = ox_solve(p, quiet);
  value = ex(k).sense * info.objective;
  relErr = abs(value - ex(k).exact) / abs(ex(k).exact);
  ok = ox_check(ok, relErr <= 1e-6, '%s: value %.10f, exact %.10f (relative error %.1e; %d outer, %d Newton)', ...
                ex(k).name, value, ex(k).exact, relErr, info.outer, info.newton);
  if isfield(p, 'E')
    ok = ox_check(ok, norm(p.E * x - p.f(:)) <= 1e-10, '%s: equality residual %.1e', ...
                  ex(k).name, norm(p.E * x - p.f(:)));
  end
  ok = ox_check(ok, info.nu / info.t < 1e-8, '%s: stopped at nu/t = %.1e', ex(k).name, info.nu / info.t);
end

% ---------------------------------------------------------------- options
p = ex(1).prob;                     % Lovasz theta of C5: scalar variables only
[~, base] = ox_solve(p, quiet);
hist = base.history;
ok = ox_check(ok, hist(1, 2) == 1 && all(hist(2:end, 2) ./ hist(1:end-1, 2) == 8), ...
              'defaults: t starts at 1 and grows by 8');

[~, info] = ox_solve(p, struct('verbose', false, 't0', 0.25));
ok = ox_check(ok, info.history(1, 2) == 0.25, 't0 = 0.25: the first outer iteration at t = %g', info.history(1, 2));

[~, info] = ox_solve(p, struct('verbose', false, 'mu', 20));
ratio = info.history(2:end, 2) ./ info.history(1:end-1, 2);
ok = ox_check(ok, all(ratio == 20) && info.outer < base.outer, ...
              'mu = 20: t grows by 20, %d outer iterations (default %d)', info.outer, base.outer);

[~, info] = ox_solve(p, struct('verbose', false, 'tol', 1e-3));
ok = ox_check(ok, info.nu / info.t < 1e-3 && info.nu / (info.t / 8) >= 1e-3 && info.outer < base.outer, ...
              'tol = 1e-3: stops at the first t with nu/t < 1e-3 (nu/t = %.1e, %d outer)', ...
              info.nu / info.t, info.outer);

[~, info] = ox_solve(p, struct('verbose', false, 'newtonTol', 1e-2));
ok = ox_check(ok, all(info.history(:, 5) < 1e-2) && info.newton < base.newton, ...
              'newtonTol = 1e-2: every centring ends below it, %d Newton steps (default %d)', ...
              info.newton, base.newton);

[~, info] = ox_solve(p, struct('verbose', false, 'maxNewton', 2));
ok = ox_check(ok, max(info.history(:, 4)) == 2 && max(hist(:, 4)) > 2, ...
              'maxNewton = 2: at most 2 steps per centring (default up to %d)', max(hist(:, 4)));

printed = evalc('ox_solve(p, quiet);');
ok = ox_check(ok, isempty(printed), 'verbose = false prints nothing');
printed = evalc('ox_solve(p);');
lines = strsplit(strtrim(printed), sprintf('\n'));
ok = ox_check(ok, ~isempty(strfind(lines{1}, 'decrement')) && numel(lines) == base.outer + 1, ...
              'verbose (the default) prints a header and one line per outer iteration');

% Each module is called through its handle in opts: a handle that raises
% an error of its own shows that it was the one called.
% {module, example that uses it}
uses = {'oxcore', 1; 'oxfloor', 4; 'oxceil', 4; 'oxbox', 5};
for u = 1:rows(uses)
  opts = struct('verbose', false, uses{u, 1}, @(varargin) error('test:replaced', 'replaced'));
  prob = ex(uses{u, 2}).prob;
  ok = ox_check_error(ok, @() ox_solve(prob, opts), 'test:replaced', ...
                      'opts.%s replaces the module in %s', uses{u, 1}, ex(uses{u, 2}).name);
end

% ---------------------------------------------------------------- error exits
p = ex(1).prob;
start = p;
start.x0(1) = 1;                    % t = 1 < lambda_max(J) = 5
ok = ox_check_error(ok, @() ox_solve(start, quiet), 'ox_solve:infeasible', 'a start point outside the feasible set');
opts = struct('verbose', false, 'oxcore', @(varargin) core_feasible_only_at(p.x0(:), varargin{:}));
ok = ox_check_error(ok, @() ox_solve(p, opts), 'ox_solve:lineSearch', 'no step keeps the slacks positive');
opts = struct('verbose', false, 'oxcore', @core_negative_hessian);
ok = ox_check_error(ok, @() ox_solve(p, opts), 'ox_solve:hessian', 'a barrier Hessian that is not positive definite');
ox_finish(ok);
