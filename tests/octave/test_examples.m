% Solves the example problems (examples/ox_examples.m) with the barrier
% method on the built modules and checks each value against its exact
% answer, the equalities at the solution, and the refusal of a start point
% that is not strictly feasible.
try
  limit = 1e-6;
  ex = ox_examples();
  for k = 1:numel(ex)
    p = ex(k).prob;
    [x, info] = ox_solve(p, struct('verbose', false));
    value = ex(k).sense * info.objective;
    relErr = abs(value - ex(k).exact) / abs(ex(k).exact);
    if ~(relErr <= limit)
      error('test_examples: %s: value %.12g, exact %.12g, relative error %.2e', ...
            ex(k).name, value, ex(k).exact, relErr);
    end
    if isfield(p, 'E') && norm(p.E * x - p.f(:)) > 1e-10
      error('test_examples: %s: equality residual %.2e', ex(k).name, norm(p.E * x - p.f(:)));
    end
    if ~(info.nu / info.t < 1e-8)
      error('test_examples: %s: stopped at nu/t = %.2e', ex(k).name, info.nu / info.t);
    end
    fprintf('%-40s value %.10f exact %.10f rel.err %.1e (%d outer, %d Newton)\n', ...
            ex(k).name, value, ex(k).exact, relErr, info.outer, info.newton);
  end

  % A start outside the feasible set is refused before any step.
  p = ex(1).prob;
  p.x0(1) = 1;                      % t = 1 < lambda_max(J) = 5
  refused = false;
  try
    ox_solve(p, struct('verbose', false));
  catch err
    refused = strcmp(err.identifier, 'ox_solve:infeasible');
  end
  if ~refused
    error('test_examples: an infeasible start point was not refused');
  end
  fprintf('infeasible start point refused\n');
  fprintf('test_examples: all checks passed\n');
catch err
  fprintf(2, '%s\n', err.message);
  exit(1);
end
