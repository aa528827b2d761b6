function ok = ox_run_help_examples(ok, names)
% OX_RUN_HELP_EXAMPLES  Runs every example of the help texts of some functions.
%   ok = ox_run_help_examples(ok, names) takes the help text of each
%   function in the cell names as `help` finds it on the path, extracts its
%   examples (OX_HELP_EXAMPLES) and runs each, as written, in a workspace
%   of its own with a temporary folder as the current folder (so that a
%   path relative to a copy of the sources fails). One check per example,
%   and one per function that has none.
%
%   See also OX_HELP_EXAMPLES, OX_CHECK.
  here = pwd();
  for n = 1:numel(names)
    name = names{n};
    blocks = ox_help_examples(get_help_text(name));
    ok = ox_check(ok, ~isempty(blocks), 'help %s has an example', name);
    for b = 1:numel(blocks)
      code = blocks{b};
      folder = tempname();
      mkdir(folder);
      cd(folder);
      try
        evalc('runExample(code)');
        msg = '';
      catch err
        msg = err.message;
      end
      cd(here);
      confirm_recursive_rmdir(false, 'local');
      rmdir(folder, 's');
      if isempty(code)
        msg = 'no code lines below the heading "Example:"';
      end
      ok = ox_check(ok, isempty(msg), 'help %s: example %d runs as written%s', name, b, ...
                    ifelse(isempty(msg), '', [': ', msg]));
    end
  end
end

function runExample(code__)
% A workspace of its own: only the example's variables.
  eval(code__);
end

function s = ifelse(c, a, b)
  if c
    s = a;
  else
    s = b;
  end
end
