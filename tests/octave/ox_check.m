function ok = ox_check(ok, cond, what, varargin)
% OX_CHECK  One check of the Octave test harness.
%   ok = ox_check(ok, cond, what) prints "  ok   what" when cond is true
%   (every element, and not empty), else "  FAIL what", and returns ok
%   anded with the result. what may be a format with further arguments:
%   ok = ox_check(ok, err < 1e-12, 'case %d: error %.1e', k, err).
%   A test runs its table of cases through ox_check, ox_check_close and
%   ox_check_error, then ends with ox_finish(ok).
%
%   See also OX_CHECK_CLOSE, OX_CHECK_ERROR, OX_FINISH.
  if nargin > 3
    what = sprintf(what, varargin{:});
  end
  pass = ~isempty(cond) && all(logical(cond(:)));
  if pass
    printf('  ok   %s\n', what);
  else
    printf('  FAIL %s\n', what);
  end
  ok = ok && pass;
end
