function pf = ox_builder_primal(P, lay)
% OX_BUILDER_PRIMAL  The primal-form matrix variables of a builder problem.
%
%   pf = ox_builder_primal(P, lay) finds the variables that may be solved
%   through the dual: every 'psd' variable, and every symmetric X whose one
%   appearance in an LMI is an LMI of its own, X >= 0, written with zero
%   constant and the single term X with factor eye(n) (sense '>=' with
%   'X', or '<=' with '-X'; OX_BOUND(P, 'X', '>=', zeros(n)) makes one),
%   and that has no Hermitian bound. Such variables are otherwise only in
%   equalities and the cost. Returns
%     pf.vars      the variables (numbers in P.vars)
%     pf.lmi       per variable: its LMI X >= 0 in P.lmis (0 for 'psd')
%     pf.written   the size of the Newton system that they add as written:
%                  sum of n(n+1)/2
%     pf.dual      what the other LMIs and the finite scalar bounds add in
%                  the dual instead: sum of d(d+1)/2 over the other LMIs,
%                  plus one per finite bound
%     pf.canDual   true when the dual can be formed: at least one such
%                  variable and no Hermitian bound in the problem
  nv = numel(P.vars);
  nl = numel(P.lmis);
  % Which LMIs each variable has terms in.
  uses = false(nv, nl);
  for b = 1:nl
    uses([P.lmis(b).terms.var], b) = true;
  end
  inHerm = false(1, nv);
  inHerm([P.herm.sym]) = true;
  inHerm([P.herm.skew]) = true;
  pf.vars = zeros(1, 0);
  pf.lmi = zeros(1, 0);
  for v = 1:nv
    var = P.vars(v);
    if strcmp(var.kind, 'psd')
      pf.vars(end + 1) = v;
      pf.lmi(end + 1) = 0;
    elseif strcmp(var.kind, 'symmetric') && ~inHerm(v) && sum(uses(v, :)) == 1
      b = find(uses(v, :));
      if isPsdLmi(P.lmis(b), var.dims)
        pf.vars(end + 1) = v;
        pf.lmi(end + 1) = b;
      end
    end
  end
  n = [P.vars(pf.vars).dims];
  pf.written = sum(n .* (n + 1) / 2);
  others = setdiff(1:nl, pf.lmi);
  dl = arrayfun(@(b) size(P.lmis(b).const, 1), others);
  nb = 0;
  for t = 1:numel(P.bounds)
    nb = nb + sum(isfinite(P.bounds(t).lo)) + sum(isfinite(P.bounds(t).up));
  end
  pf.dual = sum(dl .* (dl + 1) / 2) + nb;
  pf.canDual = ~isempty(pf.vars) && isempty(P.herm);
end

function yes = isPsdLmi(L, n)
% L is X >= 0 alone: one term F'XF with F = I, positive after the sense,
% zero constant.
  yes = false;
  if numel(L.terms) ~= 1 || any(L.const(:))
    return;
  end
  t = L.terms(1);
  sg = t.sign;
  if strcmp(L.sense, '<=')
    sg = -sg;
  end
  yes = strcmp(t.form, 'plus') && sg > 0 && isequal(size(t.F), [n n]) && isequal(t.F, eye(n));
end
