% TEST_HELP  `help NAME` prints each module's usage; ox_version.
%   The text comes from the comment-only NAME.m beside NAME.mex, and calls
%   still reach the module itself. ox_version gives the version number.

ok = true;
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
  for s = [{usage{k}, upper(name)}, common]
    ok = ox_check(ok, ~isempty(strfind(text, s{1})), 'help %s has "%s"', name, s{1});
  end
  where = which(name);
  ok = ox_check(ok, ~isempty(regexp(where, '\.mex$', 'once')), '%s resolves to the module (%s)', name, where);
  ok = ox_check(ok, exist(fullfile(fileparts(where), [name, '.m']), 'file') == 2, ...
                'help file %s.m beside the module', name);
end
% The help files hold only comments: the module answers a call.
[status, g] = oxbox([0 0 0 1], 0.5, 0, 1, 0, 0);
ok = ox_check(ok, status == 1 && abs(g) <= 1e-15, 'oxbox answers a call beside its help file');
v = ox_version();
ok = ox_check(ok, ischar(v) && ~isempty(regexp(v, '^\d+\.\d+\.\d+$', 'once')), ...
              'ox_version gives a version number (%s)', v);
ok = ox_check(ok, ~isempty(strfind(evalc('help ox_version'), 'version')), 'help ox_version');
ox_finish(ok);
