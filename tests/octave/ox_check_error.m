function ok = ox_check_error(ok, f, id, what, varargin)
% OX_CHECK_ERROR  Check that a call ends in an error with a given identifier.
%   ok = ox_check_error(ok, f, id, what) calls the function handle f (with
%   no arguments) and passes when it raises an error whose identifier is
%   id. A call that returns without an error fails, and so does an error
%   with another identifier; the message shows what came instead.
%
%   See also OX_CHECK.
  if nargin > 4
    what = sprintf(what, varargin{:});
  end
  raised = false;
  got = '';
  try
    f();
  catch e
    raised = true;
    got = e.identifier;
    msg = e.message;
  end
  if ~raised
    ok = ox_check(ok, false, sprintf('%s (no error, expected %s)', what, id));
  elseif ~strcmp(got, id)
    ok = ox_check(ok, false, sprintf('%s (error %s: %s; expected %s)', what, got, msg, id));
  else
    ok = ox_check(ok, true, sprintf('%s (%s)', what, id));
  end
end
