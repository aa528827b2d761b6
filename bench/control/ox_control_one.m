function ox_control_one(family, n, file, tol)
% OX_CONTROL_ONE  One control problem for bench/control/run.py.
%
%   ox_control_one(family, n, file, tol)
%
%   Builds the problem (OX_CONTROL_PROBLEM), compiles it, writes it to file
%   with OX_WRITE_SDPA, solves the compiled problem with ox_sdp at
%   tolerance tol and prints one line
%     RESULT {"status": ..., "value": ..., "iterations": ..., "time": ...,
%             "build": ..., "export": ..., "m": ..., "blocks": ...}
%   (JSON; time is info.time, the solver alone; build the seconds of the
%   builder and ox_compile, export those of ox_write_sdpa). A 2 x 2 problem
%   is solved first and not timed, as in bench/sdplib/ox_sdpa_one.m.
%
%   See also OX_CONTROL_PROBLEM, OX_WRITE_SDPA, OX_SDP.
  try
    ox_sdp(ox_sdpa(1, {speye(2), speye(2)}, 2));
    t0 = tic;
    P = ox_control_problem(family, n);
    prob = ox_compile(P);
    tb = toc(t0);
    t0 = tic;
    ox_write_sdpa(prob, file);
    te = toc(t0);
    [~, info] = ox_sdp(prob, struct('tol', tol));
    fprintf(['RESULT {"status": "%s", "value": %s, "dual": %s, "iterations": %d, "time": %.6f, ' ...
             '"build": %.4f, "export": %.4f, "m": %d, "blocks": "%s", "reason": "%s"}\n'], ...
            info.status, num(info.primal), num(info.dual), info.iterations, info.time, tb, te, numel(prob.c), ...
            strtrim(sprintf('%d ', cellfun(@(L) size(L.constTerm, 1), prob.lmi))), clean(info.reason));
  catch err
    fprintf(['RESULT {"status": "error", "value": null, "dual": null, "iterations": null, "time": null, ' ...
             '"reason": "%s"}\n'], clean([err.identifier ': ' err.message]));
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
