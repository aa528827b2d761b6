function blocks = ox_help_examples(text)
% OX_HELP_EXAMPLES  The example blocks of a help text, as code to run.
%   blocks = ox_help_examples(text) returns a cell of character vectors,
%   one per example of the help text (get_help_text(name)). An example
%   starts at a line whose first word is "Example:" (or "Examples:"),
%   indented by k spaces; the rest of that line and the lines after it at
%   the same indent are its description; its code is the lines indented by
%   more than k that follow, up to an empty line or a line indented by k or
%   less. An example whose heading has no code after it is returned as ''
%   (a test then fails it: code on the heading's own line is not run).
%
%   See also OX_RUN_HELP_EXAMPLES.
  lines = regexp(text, '\r?\n', 'split');
  blocks = {};
  i = 1;
  while i <= numel(lines)
    head = regexp(lines{i}, '^(\s*)Examples?:', 'tokens', 'once');
    i = i + 1;
    if isempty(head)
      continue;
    end
    k = numel(head{1});
    % The description's further lines.
    while i <= numel(lines) && ~isempty(strtrim(lines{i})) && indent(lines{i}) <= k
      i = i + 1;
    end
    code = {};
    while i <= numel(lines) && ~isempty(strtrim(lines{i})) && indent(lines{i}) > k
      code{end + 1} = lines{i}; %#ok<AGROW>
      i = i + 1;
    end
    blocks{end + 1} = strjoin(code, "\n"); %#ok<AGROW>
  end
end

function n = indent(line)
  n = numel(line) - numel(regexprep(line, '^\s+', ''));
end
