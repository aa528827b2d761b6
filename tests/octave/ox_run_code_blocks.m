function ok = ox_run_code_blocks(ok, blocks, label)
% OX_RUN_CODE_BLOCKS  Runs pieces of example code as written, one check each.
%   ok = ox_run_code_blocks(ok, blocks, label) runs each character vector
%   of the cell blocks in a workspace of its own, with a new temporary
%   folder as the current folder (so that a path relative to a copy of the
%   sources fails), and checks that it ends without an error; label names
%   the blocks' source in the check lines ('help ox_sdp', 'README').
%
%   See also OX_RUN_HELP_EXAMPLES, OX_CHECK.
  here = pwd();
  for b = 1:numel(blocks)
    code = blocks{b};
    folder = tempname();
    mkdir(folder);
    cd(folder);
    try
      evalc('runBlock(code)');
      msg = '';
    catch err
      msg = err.message;
    end
    cd(here);
    confirm_recursive_rmdir(false, 'local');
    rmdir(folder, 's');
    if isempty(strtrim(code))
      msg = 'no code lines';
    end
    if isempty(msg)
      ok = ox_check(ok, true, '%s: example %d runs as written', label, b);
    else
      ok = ox_check(ok, false, '%s: example %d runs as written: %s', label, b, msg);
    end
  end
end

function runBlock(code__)
% A workspace of its own: only the example's variables.
  eval(code__);
end
