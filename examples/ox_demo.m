function varargout = ox_demo()
% OX_DEMO  Solves the example problems of ox_examples with ox_sdp.
%   ox_demo solves every problem of ox_examples, written with the LMI
%   builder, with the primal-dual solver ox_sdp, prints its iterations and
%   a final table of value, exact value, relative error, status, iterations
%   and time. It ends with an error (a non-zero exit status under
%   octave-cli) when a problem does not end 'solved' or its relative error
%   exceeds 1e-6. r = ox_demo() also returns the table as a struct array.
%   `make demo` builds the modules and runs it.
%   Needs the modules and the examples folder on the path (the solver
%   folder beside examples/ is added when ox_sdp is not found):
%     octave-cli --eval "addpath('build/octave'); addpath('examples'); ox_demo"

  if ~exist('ox_sdp', 'file')
    addpath(fullfile(fileparts(fileparts(mfilename('fullpath'))), 'solver'));
  end
  limit = 1e-6;
  ex = ox_examples();
  results = struct('name', {}, 'value', {}, 'exact', {}, 'relErr', {}, 'status', {}, ...
                   'iterations', {}, 'seconds', {});
  for k = 1:numel(ex)
    fprintf('\n%d. %s\n', k, ex(k).name);
    clock0 = tic;
    [~, info] = ox_sdp(ox_compile(ex(k).P), struct('verbose', true));
    seconds = toc(clock0);
    value = ex(k).sense * info.primal;
    relErr = abs(value - ex(k).exact) / abs(ex(k).exact);
    results(k) = struct('name', ex(k).name, 'value', value, 'exact', ex(k).exact, ...
                        'relErr', relErr, 'status', info.status, 'iterations', info.iterations, ...
                        'seconds', seconds);
  end

  fprintf('\n  %-40s  %16s  %16s  %9s  %-8s %5s  %7s\n', 'problem', 'value', 'exact', 'rel.err', ...
          'status', 'iter', 'time/s');
  for r = results
    fprintf('  %-40s  %16.10f  %16.10f  %9.2e  %-8s %5d  %7.3f\n', r.name, r.value, r.exact, ...
            r.relErr, r.status, r.iterations, r.seconds);
  end
  bad = ~([results.relErr] <= limit) | ~strcmp({results.status}, 'solved');
  if any(bad)
    error('ox_demo:accuracy', 'ox_demo: not solved within a relative error of %g: %s', limit, ...
          strjoin({results(bad).name}, ', '));
  end
  fprintf('\nAll %d problems solved within a relative error of %g.\n', numel(results), limit);
  if nargout > 0, varargout{1} = results; end
end
