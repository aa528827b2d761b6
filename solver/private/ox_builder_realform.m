function L = ox_builder_realform(P, L, term)
% OX_BUILDER_REALFORM  A complex Hermitian LMI as the real LMI of twice its order.
%
%   L = ox_builder_realform(P, L, term) brings the LMI L (an entry of
%   P.lmis) to its real form, if it is not in it yet, and appends the real
%   form of term (a term of P.lmis(b).terms whose factors may be complex,
%   or whose variable may be Hermitian; [] for none).
%
%   A Hermitian M of order d is M >= 0 exactly when its real form
%     phi(M) = [Re M, -Im M; Im M, Re M]   (order 2d)
%   is, and phi(A B) = phi(A) phi(B), phi(A') = phi(A)'. So the constant C
%   becomes phi(C), a real LMI's terms T become phi(T) = blkdiag(T, T), and
%   a term with an n x d factor F is rewritten with the two n x 2d row
%   blocks of phi(F):
%     Ft = [Re F, -Im F],   Fb = [Im F, Re F]
%   (phi(X) = blkdiag(X, X) for a real X):
%     F'XF            ->  Ft'X Ft + Fb'X Fb
%     F'XG + G'X'F    ->  pair(Ft, Gt) + pair(Fb, Gb)      symmetric, skew, rect
%   and for a Hermitian H = X + iY (phi(H) = [X -Y; Y X]):
%     F'HF            ->  Ft'X Ft + Fb'X Fb + pair on Y (Fb, Ft)
%     F'HG + G'HF     ->  pair on X (Ft, Gt), (Fb, Gb); pair on Y (-Ft, Gb), (Fb, Gt)
%   with pair(F, G) = F'VG + G'V'F. A scalar's columns U (d x r) become
%   the 2r columns of phi(U), since phi(U U') = phi(U) phi(U)'.
%   Used by OX_TERM; OX_DUAL maps the dual back (OX_BUILDER_HERMDUAL).
  if ~L.complex
    C = L.const;
    old = L.terms;
    L.const = [real(C), -imag(C); imag(C), real(C)];
    L.terms = old([]);
    L.complex = true;
    for t = 1:numel(old)
      L.terms = [L.terms, realTerms(P, old(t))];
    end
  end
  if nargin > 2 && ~isempty(term)
    L.terms = [L.terms, realTerms(P, term)];
  end
end

function out = realTerms(P, term)
  make = @(v, form, F, G) struct('var', v, 'sign', term.sign, 'form', form, 'index', term.index, ...
                                 'F', F, 'G', G);
  top = @(A) [real(A), -imag(A)];
  bottom = @(A) [imag(A), real(A)];
  switch term.form
    case 'scalar'
      cols = @(U) [real(U), -imag(U); imag(U), real(U)];
      out = make(term.var, 'scalar', cols(term.F), cols(term.G));
      return;
    case 'plus'
      F = term.F;
      parts = [make(term.var, 'plus', top(F), []), make(term.var, 'plus', bottom(F), [])];
      if strcmp(P.vars(term.var).kind, 'hermitian')
        [vs, vk] = ox_builder_parts(P, term.var);
        parts(1).var = vs;
        parts(2).var = vs;
        parts(3) = make(vk, 'pair', bottom(F), top(F));
      end
    case 'pair'
      F = term.F;
      G = term.G;
      parts = [make(term.var, 'pair', top(F), top(G)), make(term.var, 'pair', bottom(F), bottom(G))];
      if strcmp(P.vars(term.var).kind, 'hermitian')
        [vs, vk] = ox_builder_parts(P, term.var);
        parts(1).var = vs;
        parts(2).var = vs;
        parts(3) = make(vk, 'pair', -top(F), bottom(G));
        parts(4) = make(vk, 'pair', bottom(F), top(G));
      end
    otherwise
      error('ox_term:badForm', 'ox_term: a term of form "%s" cannot enter a complex Hermitian LMI', term.form);
  end
  out = parts;
end
