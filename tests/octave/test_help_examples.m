% TEST_HELP_EXAMPLES  Every example of the help texts of solver/ and help/
%   runs as written, from a temporary folder, with the built modules of
%   build/octave and solver/ on the path: the same examples that the
%   installed package's test runs (tests/package/check_installed.m).
ok = true;
root = fileparts(fileparts(fileparts(mfilename('fullpath'))));
names = {};
for folder = {'solver', 'help'}
  files = dir(fullfile(root, folder{1}, '*.m'));
  names = [names, regexprep({files.name}, '\.m$', '')]; %#ok<AGROW>
end
% ox_version's help has no example: it is the version number's one place.
names = setdiff(names, {'ox_version'});
ok = ox_check(ok, numel(names) >= 15, '%d functions of solver/ and help/', numel(names));
ok = ox_run_help_examples(ok, names);
ox_finish(ok);
