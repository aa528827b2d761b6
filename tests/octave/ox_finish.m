function ox_finish(ok)
% OX_FINISH  End an Octave test: exit status 1 when a check failed.
%   ox_finish(ok) prints PASSED or FAILED; on failure it exits Octave with
%   status 1, so that CTest sees the failure.
%
%   See also OX_CHECK.
  if ok
    printf('PASSED\n');
  else
    printf('FAILED\n');
    exit(1);
  end
end
