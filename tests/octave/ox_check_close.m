function [ok, err] = ox_check_close(ok, got, want, tol, what, varargin)
% OX_CHECK_CLOSE  Check that got agrees with want to a relative tolerance.
%   [ok, err] = ox_check_close(ok, got, want, tol, what) checks that got and
%   want have the same size and that max|got - want| / max(1, max|want|) is
%   at most tol; the message shows the error found. err is that error (Inf
%   when the sizes differ or a value is not finite where want is).
%
%   See also OX_CHECK.
  if nargin > 5
    what = sprintf(what, varargin{:});
  end
  if ~isequal(size(got), size(want))
    err = Inf;
    what = sprintf('%s (size %s, expected %s)', what, mat2str(size(got)), mat2str(size(want)));
  elseif isempty(want)
    err = 0;
  else
    diff = abs(got(:) - want(:));
    diff(~isfinite(diff)) = Inf;
    err = max(diff) / max(1, max(abs(want(:))));
    what = sprintf('%s (error %.2e, tol %.0e)', what, err, tol);
  end
  ok = ox_check(ok, err <= tol, what);
end
