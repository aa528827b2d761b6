function ox_sdpa_one(file, tol)
% OX_SDPA_ONE  Solves one SDPA file with ox_sdp for bench/sdplib/run.py.
%
%   ox_sdpa_one(file)
%   ox_sdpa_one(file, tol)
%
%   Reads the file with ox_read_sdpa, solves it with ox_sdp (tolerance tol,
%   default ox_sdp's own) and prints one line
%     RESULT {"status": ..., "value": ..., "dual": ..., "iterations": ..., "time": ...}
%   (JSON; time is info.time, the solver alone). An error prints status
%   "error" and its message instead. A 2 x 2 problem is solved first and not
%   timed: it loads the modules and parses the solver's files (about 35 ms
%   in a fresh Octave), as the peer's modules are imported before its timing.
%
%   See also OX_READ_SDPA, OX_SDP.
  opts = struct();
  if nargin > 1
    opts.tol = tol;
  end
  try
    warm = opts;
    warm.verbose = false;
    ox_sdp(ox_sdpa(1, {speye(2), speye(2)}, 2), warm);
    prob = ox_read_sdpa(file);
    [~, info] = ox_sdp(prob, opts);
    reason = '';
    if isfield(info, 'reason'), reason = info.reason; end
    fprintf('RESULT {"status": "%s", "value": %s, "dual": %s, "iterations": %d, "time": %.6f, "reason": "%s"}\n', ...
            info.status, num(info.primal), num(info.dual), info.iterations, info.time, clean(reason));
  catch err
    fprintf('RESULT {"status": "error", "value": null, "dual": null, "iterations": null, "time": null, "reason": "%s"}\n', ...
            clean([err.identifier ': ' err.message]));
  end
end

function s = num(v)
  if isempty(v) || ~isfinite(v)
    s = 'null';
  else
    s = sprintf('%.17g', v);
  end
end

function s = clean(s)
  s = strrep(strrep(strrep(s, '\', '/'), '"', ''''), sprintf('\n'), ' ');
end
