function check_installed(work, root)
% CHECK_INSTALLED  Checks the ox package installed under work, in a fresh Octave.
%   check_installed(work, root) expects the package in the temporary
%   prefix of run.sh (package list work/octave_packages) and nothing of the
%   repository root on the path; it loads the package, checks that every
%   function of its INDEX comes from the package, the help texts and
%   every example in them and the README's solver examples (run as written,
%   tests/octave/ox_run_help_examples.m and ox_run_code_blocks.m), the
%   package's own tests and demo, solves one SDPLIB problem of
%   root/data/sdplib against optima.csv and one problem of the builder
%   (a Lyapunov inequality) against its closed form,
%   and exits with status 1 when a check fails (ox_finish).

  ok = true;
  ok = ox_check(ok, isempty(which('ox_sdp')) && isempty(which('oxcore')), ...
                'before pkg load, neither ox_sdp nor oxcore is on the path');
  lastwarn('');
  pkg('load', 'ox');
  [msg, id] = lastwarn();
  ok = ox_check(ok, isempty(msg), 'pkg load ox gives no warning (last: "%s" %s)', msg, id);

  list = pkg('list');
  names = cellfun(@(p) p.name, list, 'UniformOutput', false);
  k = find(strcmp(names, 'ox'));
  ok = ox_check(ok, numel(k) == 1, 'pkg list holds ox once');
  if numel(k) ~= 1
    ox_finish(false);
  end
  desc = list{k};
  ok = ox_check(ok, strcmp(desc.version, ox_version()), 'pkg list version %s is ox_version() %s', ...
                desc.version, ox_version());
  ok = ox_check(ok, strncmp(desc.dir, work, numel(work)), 'installed into the temporary prefix: %s', ...
                desc.dir);
  ok = ox_check(ok, desc.loaded, 'pkg list shows ox loaded');

  % COPYING is the LICENSE; news ox prints the CHANGELOG.
  ok = ox_check(ok, strcmp(fileread(fullfile(desc.dir, 'packinfo', 'COPYING')), ...
                           fileread(fullfile(root, 'LICENSE'))), 'packinfo/COPYING is LICENSE');
  changes = fileread(fullfile(root, 'CHANGELOG.md'));
  first = strtrim(regexp(changes, '[^\n]+', 'match', 'once'));
  ok = ox_check(ok, strcmp(fileread(fullfile(desc.dir, 'packinfo', 'NEWS')), changes) && ...
                ~isempty(strfind(evalc('news ox'), first)), ...
                'packinfo/NEWS is CHANGELOG.md, news ox prints it ("%s")', first);

  % Every function the INDEX names resolves inside the package, the
  % modules to compiled files in its architecture folder.
  index = fileread(fullfile(desc.dir, 'packinfo', 'INDEX'));
  lines = regexp(index, '\n', 'split');
  functions = {};
  for i = 2:numel(lines)
    if ~isempty(regexp(lines{i}, '^\s', 'once'))
      functions = [functions, regexp(strtrim(lines{i}), '\s+', 'split')]; %#ok<AGROW>
    end
  end
  ok = ox_check(ok, numel(functions) >= 8, 'INDEX names %d functions', numel(functions));
  outside = {};
  for i = 1:numel(functions)
    where = which(functions{i});
    if isempty(where) || ~strncmp(where, work, numel(work))
      outside{end + 1} = sprintf('%s (%s)', functions{i}, where); %#ok<AGROW>
    end
  end
  ok = ox_check(ok, isempty(outside), 'every INDEX function comes from the package%s', ...
                strjoin(strcat({' / '}, outside), ''));
  modules = {'oxcore', 'oxfloor', 'oxceil', 'oxbox', 'oxsdp'};
  for i = 1:numel(modules)
    where = which(modules{i});
    ok = ox_check(ok, ~isempty(regexp(where, ['\.', mexext(), '$'], 'once')) && ...
                  exist(fullfile(fileparts(where), [modules{i}, '.m']), 'file') == 2, ...
                  '%s is the compiled module, its help text beside it: %s', modules{i}, where);
  end

  % Help texts.
  cases = {'oxcore', {'OXCORE', 'oxcore(in0, ..., in22)', 'Inputs, numbered from 0'};
           'oxbox', {'OXBOX', 'oxbox(layout, x, lo, up, grad, hess)'};
           'ox_sdp', {'OX_SDP'};
           'ox_read_sdpa', {'OX_READ_SDPA'};
           'ox_problem', {'OX_PROBLEM'};
           'ox_selftest', {'OX_SELFTEST'}};
  for i = 1:size(cases, 1)
    text = '';
    try
      text = evalc(['help ', cases{i, 1}]);
    catch err
      text = err.message;
    end
    have = cellfun(@(s) ~isempty(strfind(text, s)), cases{i, 2});
    ok = ox_check(ok, all(have), 'help %s prints %s', cases{i, 1}, strjoin(cases{i, 2}, ', '));
  end

  % The example problems ship with the package, and every help example of
  % solver/ and help/ runs as written in it (from a temporary folder, with
  % no file of the repository on the path).
  files = cellfun(@ox_example_file, ox_example_file(), 'UniformOutput', false);
  inside = cellfun(@(f) strncmp(f, desc.dir, numel(desc.dir)) && exist(f, 'file') == 2, files);
  ok = ox_check(ok, numel(files) >= 1 && all(inside), 'ox_example_file finds %s inside the package', ...
                strjoin(files, ', '));
  names = {};
  for folder = {'solver', 'help'}
    listed = dir(fullfile(root, folder{1}, '*.m'));
    names = [names, regexprep({listed.name}, '\.m$', '')]; %#ok<AGROW>
  end
  ok = ox_run_help_examples(ok, setdiff(names, {'ox_version'}));
  % The README's Octave examples from "Solving SDPs" on (those before it
  % call the modules from a build of the repository).
  readme = fileread(fullfile(root, 'README.md'));
  from = strfind(readme, sprintf('\n## Solving SDPs'));
  blocks = regexp(readme(from:end), '```octave\n(.*?)```', 'tokens');
  blocks = cellfun(@(t) t{1}, blocks, 'UniformOutput', false);
  ok = ox_check(ok, numel(from) == 1 && numel(blocks) >= 5, 'the README has %d Octave examples to run', ...
                numel(blocks));
  ok = ox_run_code_blocks(ok, blocks, 'README');

  % The package's own tests and demo, and those of the solver.
  for name = {'ox_selftest', 'ox_sdp'}
    [pass, total] = test(name{1});
    ok = ox_check(ok, pass == total, 'test %s: %d of %d passed', name{1}, pass, total);
  end
  [pass, total] = test('ox_selftest');
  ok = ox_check(ok, total >= 3, 'ox_selftest ships %d tests', total);
  [pass, total] = test('ox_sdp');
  ok = ox_check(ok, total >= 1, 'ox_sdp ships %d tests', total);
  demos = {'ox_selftest', {'all 5 checks passed', '(solved)'};
           'ox_sdp', {'iter', 'residual ='}};
  for i = 1:size(demos, 1)
    try
      text = evalc(sprintf('demo(''%s'', 1)', demos{i, 1}));
      ran = all(cellfun(@(s) ~isempty(strfind(text, s)), demos{i, 2}));
    catch err
      text = err.message;
      ran = false;
    end
    ok = ox_check(ok, ran, 'demo %s prints %s', demos{i, 1}, strjoin(demos{i, 2}, ', '));
    if ~ran
      fprintf('%s\n', text);
    end
  end

  % One SDPLIB problem, read from the repository's copy, against optima.csv.
  problem = 'truss1';
  [c, F, blockSizes] = ox_read_sdpa(fullfile(root, 'data', 'sdplib', [problem, '.dat-s']));
  [x, info] = ox_sdp(ox_sdpa(c, F, blockSizes), struct('verbose', false));
  want = optimum(fullfile(root, 'data', 'sdplib', 'optima.csv'), problem);
  value = NaN;
  if numel(x) == numel(c)
    value = c(:)' * x(:);
  end
  ok = ox_check(ok, strcmp(info.status, 'solved') && abs(value - want) <= 1e-6 * abs(want), ...
                '%s: %s, c''x = %.10g, optimum %.10g (rel. error %.1e)', problem, info.status, ...
                value, want, abs(value - want) / abs(want));

  % One problem of the builder: minimise trace(Q) subject to
  % A'Q + QA + I <= 0 and Q >= 0; the answer solves A'Q + QA + I = 0.
  A = [-1 2; 0 -3];
  P = ox_problem();
  P = ox_var(P, 'Q', 'symmetric', 2);
  P = ox_lmi(P, 'stable', eye(2), '<=');
  P = ox_term(P, 'stable', 'Q', eye(2), A);
  P = ox_lmi(P, 'positive', zeros(2));
  P = ox_term(P, 'positive', 'Q', eye(2));
  P = ox_cost(P, 'Q', eye(2));
  [x, info] = ox_sdp(ox_compile(P), struct('verbose', false));
  Q = ox_value(P, x, 'Q');
  Qw = reshape(-(kron(eye(2), A') + kron(A', eye(2))) \ reshape(eye(2), [], 1), 2, 2);
  err = norm(Q - Qw, 'fro') / norm(Qw, 'fro');
  ok = ox_check(ok, strcmp(info.status, 'solved') && err < 1e-6, ...
                'builder, Lyapunov: %s, trace(Q) = %.10g, closed form %.10g (rel. error %.1e)', ...
                info.status, trace(Q), trace(Qw), err);

  ox_finish(ok);
end

function v = optimum(file, problem)
% The high-precision value of problem in optima.csv, else the table's.
  lines = regexp(fileread(file), '\r?\n', 'split');
  header = regexp(lines{1}, ',', 'split');
  v = NaN;
  for i = 2:numel(lines)
    fields = regexp(lines{i}, ',', 'split');
    if numel(fields) == numel(header) && strcmp(fields{1}, problem)
      v = str2double(fields{strcmp(header, 'high_precision_value')});
      if isnan(v)
        v = str2double(fields{strcmp(header, 'optimal_value')});
      end
    end
  end
end
