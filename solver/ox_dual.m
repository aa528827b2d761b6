function Z = ox_dual(P, info, lmi)
% OX_DUAL  The dual matrix of a named LMI from a solution of ox_sdp.
%
%   Z = ox_dual(P, info, lmi)
%
%   info is the second output of OX_SDP for ox_compile(P); lmi the name of
%   an LMI of P (OX_LMI, or the LMI "X >= bound" / "X <= bound" that
%   OX_BOUND makes for a symmetric variable). Z is the LMI's d x d dual
%   matrix: Z >= 0, <A(x), Z> = 0 at the optimum, and summed over the LMIs
%   (with the other constraints' multipliers) <dA/dx_i, Z> = c_i. For an
%   LMI declared with '<=' the compiled LMI is -(C + terms) >= 0, and Z
%   belongs to that form. For a complex Hermitian LMI of order d (OX_LMI)
%   Z is the complex Hermitian d x d matrix with real(trace(A(x) * Z))
%   equal to the inner product of the compiled real form and its dual.
%
%   Example: the largest eigenvalue t of a Hermitian M, min t subject to
%   t I - M >= 0; the dual is v v' for its eigenvector v:
%     M = [2 1i; -1i 3];
%     P = ox_var(ox_problem(), 't', 'scalar');
%     P = ox_lmi(P, 'gap', -M);
%     P = ox_term(P, 'gap', 't', eye(2));
%     P = ox_cost(P, 't', 1);
%     [t, info] = ox_sdp(ox_compile(P));
%     Z = ox_dual(P, info, 'gap')              % complex, M * Z = t * Z
%
%   Errors: ox_dual:badProblem, ox_dual:badInfo (info without the dual
%   matrices of P's LMIs), ox_dual:unknownLmi.
%
%   See also OX_VALUE, OX_SDP, OX_COMPILE.
  ox_builder_check(P, [], 'ox_dual');
  if ~isstruct(info) || ~isfield(info, 'Z') || ~iscell(info.Z) || numel(info.Z) < numel(P.lmis)
    error('ox_dual:badInfo', 'ox_dual: info must be the second output of ox_sdp for ox_compile(P)');
  end
  if ~ischar(lmi)
    error('ox_dual:unknownLmi', 'ox_dual: an LMI is named by a character vector');
  end
  b = find(strcmp({P.lmis.name}, lmi), 1);
  if isempty(b)
    error('ox_dual:unknownLmi', 'ox_dual: no LMI named "%s"', lmi);
  end
  Z = info.Z{b};
  d = size(P.lmis(b).const, 1);
  if ~isequal(size(Z), [d d])
    error('ox_dual:badInfo', 'ox_dual: info.Z{%d} is %s, LMI "%s" has order %d', b, mat2str(size(Z)), lmi, d);
  end
  if P.lmis(b).complex
    Z = ox_builder_hermdual(Z);
  end
end
