% Checks that `help NAME` prints each module's usage from the comment-only
% NAME.m beside NAME.mex, and that calls still reach the module itself.
try
  modules = {'oxcore', 'oxfloor', 'oxceil', 'oxbox'};
  usage = {'oxcore(in0, ..., in22)', ...
           'oxfloor(layout, x, symIndex, skewIndex, Lsym, Lskew, grad, hess)', ...
           'oxceil(layout, x, symIndex, skewIndex, Usym, Uskew, grad, hess)', ...
           'oxbox(layout, x, lo, up, grad, hess)'};
  % Every help text carries these: inputs by number and name, outputs,
  % the layout and packed order, an example, the error identifiers.
  common = {'Inputs, numbered from 0', '0  layout', 'Outputs', 'packed', ...
            'Example', ':nargin'};
  for k = 1:numel(modules)
    name = modules{k};
    text = evalc(['help ', name]);
    need = [{usage{k}, upper(name)}, common];
    for s = need
      if isempty(strfind(text, s{1}))
        error('test_help: help %s lacks "%s". It printed:\n%s', name, s{1}, text);
      end
    end
    where = which(name);
    if isempty(regexp(where, '\.mex$', 'once'))
      error('test_help: %s resolves to %s, not to the module', name, where);
    end
    helpFile = fullfile(fileparts(where), [name, '.m']);
    if ~exist(helpFile, 'file')
      error('test_help: no %s beside the module', helpFile);
    end
    fprintf('help %s: usage, inputs, outputs, layout, example, errors (%d lines)\n', ...
            name, numel(strfind(text, sprintf('\n'))));
  end
  % The help files hold only comments: the module answers a call.
  [status, g] = oxbox([0 0 0 1], 0.5, 0, 1, 0, 0);
  if status ~= 1 || abs(g) > 1e-15
    error('test_help: oxbox call returned status %g, grad %g', status, g);
  end
  fprintf('oxbox answers a call beside its help file\n');
  fprintf('test_help: all checks passed\n');
catch err
  fprintf(2, '%s\n', err.message);
  exit(1);
end
