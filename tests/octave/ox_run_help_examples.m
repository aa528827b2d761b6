function ok = ox_run_help_examples(ok, names)
% OX_RUN_HELP_EXAMPLES  Runs every example of the help texts of some functions.
%   ok = ox_run_help_examples(ok, names) takes the help text of each
%   function in the cell names as `help` finds it on the path, extracts its
%   examples (OX_HELP_EXAMPLES) and runs each, as written, in a workspace
%   of its own with a temporary folder as the current folder (so that a
%   path relative to a copy of the sources fails). One check per example,
%   and one per function that has none.
%
%   See also OX_HELP_EXAMPLES, OX_RUN_CODE_BLOCKS, OX_CHECK.
  for n = 1:numel(names)
    name = names{n};
    blocks = ox_help_examples(get_help_text(name));
    ok = ox_check(ok, ~isempty(blocks), 'help %s has an example', name);
    ok = ox_run_code_blocks(ok, blocks, ['help ', name]);
  end
end
