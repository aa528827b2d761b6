function varargout = ox_demo()
% OX_DEMO  Solves the example problems of ox_examples with ox_solve.
%   ox_demo prints the iterations of every problem and a final table of
%   value, exact value, relative error and time. It ends with an error
%   (a non-zero exit status under octave-cli) when a relative error
%   exceeds 1e-6. r = ox_demo() also returns the table as a struct array.
%   `make demo` builds the modules and runs it.
%   Needs the modules and the examples folder on the path:
%     octave-cli --eval "addpath('build/octave'); addpath('examples'); ox_demo"

  limit = 1e-6;
  ex = ox_examples();
  results = struct('name', {}, 'value', {}, 'exact', {}, 'relErr', {}, 'seconds', {});
  for k = 1:numel(ex)
    fprintf('\n%d. %s\n', k, ex(k).name);
    clock0 = tic;
    [~, info] = ox_solve(ex(k).prob);
    seconds = toc(clock0);
    value = ex(k).sense * info.objective;
    relErr = abs(value - ex(k).exact) / abs(ex(k).exact);
    results(k) = struct('name', ex(k).name, 'value', value, 'exact', ex(k).exact, ...
                        'relErr', relErr, 'seconds', seconds);
  end

  fprintf('\n  %-40s  %16s  %16s  %9s  %7s\n', 'problem', 'value', 'exact', 'rel.err', 'time/s');
  for r = results
    fprintf('  %-40s  %16.10f  %16.10f  %9.2e  %7.3f\n', r.name, r.value, r.exact, ...
            r.relErr, r.seconds);
  end
  bad = [results.relErr] > limit;
  if any(bad)
    error('ox_demo:accuracy', 'ox_demo: relative error above %g in: %s', limit, ...
          strjoin({results(bad).name}, ', '));
  end
  fprintf('\nAll %d problems within a relative error of %g.\n', numel(results), limit);
  if nargout > 0, varargout{1} = results; end
end
