% OXSDP  The compiled solver behind ox_sdp.
%
%   [x, info] = oxsdp(prob, opts)
%
%   Solves the semidefinite program of the problem struct prob with the
%   options opts, both exactly as ox_sdp takes them, and returns what ox_sdp
%   returns (see HELP OX_SDP for the problem form, the options, the info
%   fields and the statuses). Call ox_sdp rather than oxsdp: it is the
%   documented entry and gives the errors without the module's name in
%   front.
%
%   Inputs, numbered from 0 as in the error messages:
%     0  prob    scalar struct: layout, c, and any of lmi, lp, E, f, lo, up,
%                floor, ceil (indices symIndex, skewIndex from 1)
%     1  opts    struct of options, or [] (defaults); optional
%
%   Outputs: x (N x 1, the packed variable vector of the layout) and info
%   (a struct, only when asked for: the dual matrices and the history are
%   made only then).
%
%   Layout and packed order: as for OXCORE.
%
%   The problem is read in place (sparse At, lp.G and E through their
%   column and row indices; dense or non-double arrays are converted) and
%   checked before any work; the iterations run in the module, on the
%   kernels of oxcore, oxfloor, oxceil and oxbox, without calls back into
%   Octave or MATLAB.
%
%   Example: the largest eigenvalue of M, min t subject to t I - M >= 0.
%     M = [2 1 0; 1 3 1; 0 1 4];
%     [t, info] = oxsdp(ox_sdpa(1, {sparse(M), speye(3)}, 3), struct());
%     % info.status = 'solved', t = max(eig(M))
%
%   Errors: ox_sdp:<reason> for a problem or options that do not fit (see
%   HELP OX_SDP); ox_sdp:outOfMemory naming the size the solve needed;
%   oxsdp:nargin and oxsdp:nargout for calls with 0 or more than 2 inputs
%   or more than 2 outputs.
%
%   See also OX_SDP, OX_SDPA, OX_READ_SDPA, OXCORE.
