function [Z, W] = ox_dual(P, varargin)
% OX_DUAL  The dual of a named constraint from a solution of ox_sdp.
%
%   D = ox_dual(P, x, info, name)
%   D = ox_dual(P, info, name)
%   [D, W] = ox_dual(P, x, info, name)
%
%   x and info are the outputs of OX_SDP for ox_compile(P); name is the
%   name of a constraint of P: an LMI (OX_LMI, or the LMI that OX_BOUND
%   makes for a symmetric variable), or an equality or bound given a name
%   by the trailing option 'name', NAME of OX_EQUAL or OX_BOUND. D is
%     LMI of order d     its d x d dual matrix Z: Z >= 0, <A(x), Z> = 0 at
%                        the optimum; for an LMI declared with '<=' Z
%                        belongs to the compiled form -(C + terms) >= 0
%     equality           its multipliers y, one per row: the optimal value
%                        v changes as dv/df = y when the right-hand side f
%                        changes
%     scalar bound       a k x 2 matrix [zlo zup], the multipliers of
%                        x > lo and x < up (both >= 0): dv/dlo = zlo,
%                        dv/dup = -zup
%     Hermitian bound    the 2n x 2n dual matrix of its real form (oxfloor,
%                        oxceil); W is the same dual as a complex
%                        Hermitian n x n matrix: W >= 0, and for
%                        min real(trace(C' H)) subject to H >= L, W = C
%   For a complex Hermitian LMI of order d (OX_LMI) Z is the complex
%   Hermitian d x d matrix with real(trace(A(x) * Z)) equal to the inner
%   product of the compiled real form and its dual. W is D for every
%   constraint but a Hermitian bound.
%   Summed over all constraints the duals meet the dual equations of
%   OX_SDP: sum <dA/dx_i, Z> + (E'y)_i + zlo_i - zup_i = c_i.
%
%   Example: minimise x1 + 2 x2 with x1 + x2 = 1 named 'total', x >= 0.
%     P = ox_problem();
%     P = ox_var(P, 'x', 'scalar', 2);
%     P = ox_cost(P, 'x', [1; 2]);
%     P = ox_equal(P, 'x', [1; 1], 1, 'name', 'total');
%     P = ox_bound(P, 'x', 0, Inf, 'name', 'sign');
%     [x, info] = ox_sdp(ox_compile(P));
%     y = ox_dual(P, x, info, 'total');      % 1: the value grows as f does
%     z = ox_dual(P, x, info, 'sign');       % [0 0; 1 0]: x2 = 0 costs 1 more
%
%   Example: the largest eigenvalue t of a Hermitian M, min t subject to
%   t I - M >= 0; the dual is v v' for its eigenvector v.
%     M = [2 1i; -1i 3];
%     P = ox_var(ox_problem(), 't', 'scalar');
%     P = ox_lmi(P, 'gap', -M);
%     P = ox_term(P, 'gap', 't', eye(2));
%     P = ox_cost(P, 't', 1);
%     [t, info] = ox_sdp(ox_compile(P));
%     Z = ox_dual(P, info, 'gap')              % complex, M * Z = t * Z
%
%   Errors: ox_dual:badProblem, ox_dual:badInfo (info without the duals of
%   P's constraints), ox_dual:unknownName (no constraint of that name; in
%   the call without x, ox_dual:unknownLmi as before).
%
%   See also OX_VALUE, OX_SDP, OX_COMPILE, OX_BOUND, OX_EQUAL.
  [Z, herm] = namedDual(P, varargin{:});
  W = Z;
  if herm
    W = ox_builder_hermdual(Z);
  end
end

function [Z, herm] = namedDual(P, varargin)
% The dual D of ox_dual, and whether it is a Hermitian bound's real form.
  herm = false;
  ox_builder_check(P, [], 'ox_dual');
  if numel(varargin) == 2
    [info, name] = deal(varargin{:});
    unknown = 'ox_dual:unknownLmi';
  elseif numel(varargin) == 3
    [x, info, name] = deal(varargin{:});
    unknown = 'ox_dual:unknownName';
    N = ox_builder_layout(P).N;
    if ~isnumeric(x) || numel(x) ~= N
      error('ox_dual:badInfo', ['ox_dual: x must be the first output of ox_sdp for ox_compile(P), %d entries ' ...
            '(it is %s): x and info of another problem, or of P before a variable was added, do not fit'], N, ...
            mat2str(size(x)));
    end
  else
    error('ox_dual:badInfo', 'ox_dual: call it as ox_dual(P, x, info, name)');
  end
  if ~isstruct(info) || ~isfield(info, 'Z') || ~iscell(info.Z) || numel(info.Z) < numel(P.lmis)
    error('ox_dual:badInfo', 'ox_dual: info must be the second output of ox_sdp for ox_compile(P)');
  end
  if ~ischar(name) || isempty(name)
    error(unknown, 'ox_dual: a constraint is named by a character vector');
  end

  b = find(strcmp({P.lmis.name}, name), 1);
  if ~isempty(b)
    Z = info.Z{b};
    d = size(P.lmis(b).const, 1);
    if ~isequal(size(Z), [d d])
      error('ox_dual:badInfo', 'ox_dual: info.Z{%d} is %s, LMI "%s" has order %d', b, mat2str(size(Z)), name, d);
    end
    if P.lmis(b).complex
      Z = ox_builder_hermdual(Z);
    end
    return;
  end

  % Equalities: the rows of entry k follow those of the entries before it;
  % an equality of m rows (one OX_EQUAL call) is m entries of one name.
  if isfield(P.equal, 'name')
    ks = find(strcmp({P.equal.name}, name));
    if ~isempty(ks)
      rows = arrayfun(@(e) numel(e.rhs), P.equal);
      first = cumsum([0, rows(1:end - 1)]);
      at = cell2mat(arrayfun(@(k) first(k) + (1:rows(k)), ks, 'UniformOutput', false));
      if ~isfield(info, 'y') || numel(info.y) ~= sum(rows)
        error('ox_dual:badInfo', 'ox_dual: info.y must hold the %d multipliers of P''s equalities', sum(rows));
      end
      Z = info.y(at);
      Z = Z(:);
      return;
    end
  end
  k = find(strcmp({P.bounds.name}, name), 1);
  if ~isempty(k)
    lay = ox_builder_layout(P);
    if ~isfield(info, 'zlo') || ~isfield(info, 'zup') || numel(info.zlo) ~= lay.nScalar || ...
       numel(info.zup) ~= lay.nScalar
      error('ox_dual:badInfo', 'ox_dual: info.zlo and info.zup must hold the %d bound multipliers of P', ...
            lay.nScalar);
    end
    v = P.bounds(k).var;
    at = lay.block(v) - 1 + (1:P.vars(v).dims);
    Z = [info.zlo(at(:)), info.zup(at(:))];
    return;
  end

  % Hermitian bounds: info.Z holds the LMIs, then the floors (>=), then the
  % ceils (<=), each in the order of declaration.
  k = find(strcmp({P.herm.name}, name), 1);
  if ~isempty(k)
    isFloor = strcmp({P.herm.side}, '>=');
    if isFloor(k)
      at = numel(P.lmis) + sum(isFloor(1:k));
    else
      at = numel(P.lmis) + sum(isFloor) + sum(~isFloor(1:k));
    end
    n = P.vars(P.herm(k).sym).dims;
    if numel(info.Z) < at || ~isequal(size(info.Z{at}), [2 * n, 2 * n])
      error('ox_dual:badInfo', 'ox_dual: info.Z{%d} must be the %d x %d dual of the Hermitian bound "%s"', ...
            at, 2 * n, 2 * n, name);
    end
    Z = info.Z{at};
    herm = true;
    return;
  end
  known = strjoin(ox_builder_constraint_names(P), ', ');
  if isempty(known)
    known = 'none; name one with ''name'', NAME';
  end
  error(unknown, 'ox_dual: no constraint named "%s" (names: %s)', name, known);
end
