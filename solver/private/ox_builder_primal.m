function pf = ox_builder_primal(P, lay)
% OX_BUILDER_PRIMAL  The primal-form matrix variables of a builder problem.
%
%   pf = ox_builder_primal(P, lay) finds the variables that may be solved
%   through the dual, each otherwise only in equalities and the cost:
%     - every 'psd' variable;
%     - every symmetric X whose one appearance in an LMI is an LMI of its
%       own, X >= 0, written with zero constant and the single term X with
%       factor eye(n) (sense '>=' with 'X', or '<=' with '-X';
%       OX_BOUND(P, 'X', '>=', zeros(n)) makes one), and that has no
%       Hermitian bound;
%     - every Hermitian H = X + iY whose one constraint is H >= 0: either
%       the Hermitian bound H >= 0 (OX_BOUND(P, 'H', '>=', zeros(n)), or
%       {X, Y} of a symmetric X and a skew Y declared apart), or a
%       complex LMI of its own with zero constant and the single term H
%       with factor eye(n) (ox_lmi + ox_term(P, lmi, 'H', eye(n)), or '<='
%       with '-H'); X and Y in no LMI and no other Hermitian bound.
%   Returns
%     pf.vars      the variables (numbers in P.vars; for a Hermitian H its
%                  symmetric part X)
%     pf.skew      per variable: the skew part Y of a Hermitian H, 0 for a
%                  real variable
%     pf.lmi       per variable: its LMI X >= 0 (H >= 0) in P.lmis, 0 for
%                  none
%     pf.herm      per variable: its Hermitian bound H >= 0 in P.herm, 0
%                  for none
%     pf.written   the size of the Newton system that they add as written:
%                  n(n+1)/2 for a symmetric X, n^2 for a Hermitian H
%     pf.dual      what the other LMIs and the finite scalar bounds add in
%                  the dual instead: sum of d(d+1)/2 over the other LMIs
%                  (their compiled order: 2d for a complex one), plus one
%                  per finite bound
%     pf.canDual   true when the dual can be formed: at least one such
%                  variable and no Hermitian bound other than their H >= 0
  nv = numel(P.vars);
  nl = numel(P.lmis);
  nh = numel(P.herm);
  % Which LMIs and Hermitian bounds each variable is in.
  uses = false(nv, nl);
  for b = 1:nl
    uses([P.lmis(b).terms.var], b) = true;
  end
  inHerm = zeros(1, nv);
  for t = 1:nh
    inHerm(P.herm(t).sym) = inHerm(P.herm(t).sym) + 1;
    inHerm(P.herm(t).skew) = inHerm(P.herm(t).skew) + 1;
  end
  pf.vars = zeros(1, 0);
  pf.skew = zeros(1, 0);
  pf.lmi = zeros(1, 0);
  pf.herm = zeros(1, 0);
  for v = 1:nv
    var = P.vars(v);
    if strcmp(var.kind, 'psd')
      pf = add(pf, v, 0, 0, 0);
    elseif strcmp(var.kind, 'symmetric') && ~inHerm(v) && sum(uses(v, :)) == 1
      b = find(uses(v, :));
      if isPsdLmi(P.lmis(b), var.dims)
        pf = add(pf, v, 0, b, 0);
      end
    elseif strcmp(var.kind, 'hermitian')
      [vs, vk] = ox_builder_parts(P, v);
      b = find(uses(vs, :));
      if ~inHerm(vs) && ~inHerm(vk) && numel(b) == 1 && isequal(find(uses(vk, :)), b) ...
         && isHermPsdLmi(P.lmis(b), vs, vk, var.dims)
        pf = add(pf, vs, vk, b, 0);
      end
    end
  end
  % Hermitian bounds H >= 0 on a pair that is in nothing else but
  % equalities and the cost.
  for t = 1:nh
    h = P.herm(t);
    if strcmp(h.side, '>=') && ~any(h.value(:)) && inHerm(h.sym) == 1 && inHerm(h.skew) == 1 ...
       && ~any(uses(h.sym, :)) && ~any(uses(h.skew, :))
      pf = add(pf, h.sym, h.skew, 0, t);
    end
  end
  n = [P.vars(pf.vars).dims];
  cplx = pf.skew > 0;
  pf.written = sum(n(~cplx) .* (n(~cplx) + 1) / 2) + sum(n(cplx) .^ 2);
  others = setdiff(1:nl, pf.lmi);
  dl = arrayfun(@(b) size(P.lmis(b).const, 1), others);
  nb = 0;
  for t = 1:numel(P.bounds)
    nb = nb + sum(isfinite(P.bounds(t).lo)) + sum(isfinite(P.bounds(t).up));
  end
  pf.dual = sum(dl .* (dl + 1) / 2) + nb;
  pf.canDual = ~isempty(pf.vars) && sum(pf.herm > 0) == nh;
end

function pf = add(pf, v, vk, b, t)
  pf.vars(end + 1) = v;
  pf.skew(end + 1) = vk;
  pf.lmi(end + 1) = b;
  pf.herm(end + 1) = t;
end

function yes = isPsdLmi(L, n)
% L is X >= 0 alone: one term F'XF with F = I, positive after the sense,
% zero constant.
  yes = false;
  if numel(L.terms) ~= 1 || any(L.const(:)) || L.complex
    return;
  end
  t = L.terms(1);
  yes = strcmp(t.form, 'plus') && senseSign(L, t) > 0 && isequal(size(t.F), [n n]) && isequal(t.F, eye(n));
end

function yes = isHermPsdLmi(L, vs, vk, n)
% L is H >= 0 alone, in the real form that OX_TERM gives the term H with
% factor eye(n) (OX_BUILDER_REALFORM): [X -Y; Y X] as
%   [I 0]'X[I 0] + [0 I]'X[0 I] + pair on Y ([0 I], [I 0]),
% all three positive after the sense, and zero constant.
  yes = false;
  if ~L.complex || numel(L.terms) ~= 3 || any(L.const(:))
    return;
  end
  I = eye(n);
  Z = zeros(n);
  t = L.terms;
  yes = all(arrayfun(@(s) senseSign(L, s), t) > 0) ...
        && t(1).var == vs && strcmp(t(1).form, 'plus') && isequal(t(1).F, [I, Z]) ...
        && t(2).var == vs && strcmp(t(2).form, 'plus') && isequal(t(2).F, [Z, I]) ...
        && t(3).var == vk && strcmp(t(3).form, 'pair') && isequal(t(3).F, [Z, I]) && isequal(t(3).G, [I, Z]);
end

function s = senseSign(L, t)
  s = t.sign;
  if strcmp(L.sense, '<=')
    s = -s;
  end
end
