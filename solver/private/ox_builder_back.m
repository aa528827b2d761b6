function [x, info] = ox_builder_back(back, xT, infoT)
% OX_BUILDER_BACK  A solution of the problem the builder compiled, in the user's terms.
%
%   [x, info] = ox_builder_back(back, xT, infoT) maps what OX_SDP returned
%   for ox_compile(P) back to P as written, with back = prob.builder:
%   back.form 'written' (P has 'psd' variables, solved as written with an
%   LMI X >= 0 each, appended after P's LMIs): those LMIs' dual matrices
%   move from info.Z to info.Zpsd. back.form 'dual' (OX_BUILDER_DUALISE):
%     x          the primal-form variables from the dual matrices of the
%                dual's LMIs (a Hermitian H from the complex form of its
%                real-form LMI's, OX_BUILDER_HERMDUAL), the other entries
%                minus its equality multipliers
%     info.Z     P's LMIs, then its Hermitian bounds: a primal-form
%                variable's X >= 0 the slack of its LMI in the dual (for a
%                Hermitian H >= 0 half the real-form slack, whose complex
%                form is the slack), the other LMIs the dual's Z_b; then
%                the dual vector of the (empty) LP rows
%     info.y     the dual's y; zlo, zup its zlo, zup (0 where no bound)
%     status     'infeasible' and 'unbounded' swap: a certificate of the
%                dual's infeasibility is a direction of P, a direction of
%                the dual a certificate of P's infeasibility (then x = 0
%                and info.Z, info.y are built from the direction)
%     primal, dual   minus the dual's dual and primal values; pres and
%                dres swap (also in info.history)
%   info.form is back.form; info.Zpsd the dual matrices of the X >= 0 of
%   the 'psd' variables.
  info = infoT;
  info.form = back.form;
  if strcmp(back.form, 'written')
    info.Zpsd = infoT.Z(back.nLmi + (1:back.nPsd));
    info.Z(back.nLmi + (1:back.nPsd)) = [];
    x = xT;
    return;
  end
  K = numel(back.X);
  direction = strcmp(infoT.status, 'unbounded');
  yT = reshape(xT(back.yAt), [], 1);
  x = zeros(back.N, 1);
  % info.Z as for P written: its LMIs, its Hermitian bounds (here all of
  % them H >= 0 of primal-form variables, so all floors, in order), the LP
  % vector.
  Z = cell(1, back.nLmi + back.nHerm + 1);
  Zpsd = cell(1, 0);
  for k = 1:K
    s = back.X{k};
    n = s.n;
    d = size(s.C, 1);
    if ~direction
      X = infoT.Z{k};
      if s.skewAt >= 0
        % H = X + iY from the real form's dual matrix.
        H = ox_builder_hermdual(X);
        Hr = real(H);
        Hi = imag(H);
        x(s.at + (1:n * (n + 1) / 2)) = Hr(tril(true(n)));
        x(s.skewAt + (1:n * (n - 1) / 2)) = Hi(tril(true(n), -1));
      else
        x(s.at + (1:n * (n + 1) / 2)) = X(tril(true(n)));
      end
    end
    S = reshape(s.AtY * yT, d, d);
    if ~direction
      S = S + s.C;
    end
    S = (S + S') / 2;
    if s.skewAt >= 0
      % S is the real form of the Hermitian slack; the dual matrix of
      % H >= 0 as written, [X -Y; Y X] >= 0, is the real-form matrix
      % whose complex form (OX_BUILDER_HERMDUAL) is that slack: S / 2.
      S = S / 2;
    end
    if s.lmi > 0
      Z{s.lmi} = S;
    elseif s.herm > 0
      Z{back.nLmi + s.herm} = S;
    else
      Zpsd{end + 1} = S;
    end
  end
  if ~direction
    x(back.wIdx) = -infoT.y;
  end
  for t = 1:numel(back.zLmi)
    d = back.zOrder(t);
    V = zeros(d);
    V(tril(true(d))) = xT(back.zAt(t) + (1:d * (d + 1) / 2));
    Z{back.zLmi(t)} = V + tril(V, -1)';
  end
  Z{end} = infoT.Z{end};
  info.Z = Z;
  info.Zpsd = Zpsd;
  info.y = yT;
  info.zlo = zeros(back.nScalar, 1);
  info.zup = zeros(back.nScalar, 1);
  info.zlo(back.loOf) = xT(back.loAt);
  info.zup(back.upOf) = xT(back.upAt);
  switch infoT.status
    case 'infeasible'
      info.status = 'unbounded';
    case 'unbounded'
      info.status = 'infeasible';
  end
  info.primal = -infoT.dual;
  info.dual = -infoT.primal;
  info.pres = infoT.dres;
  info.dres = infoT.pres;
  if isfield(infoT, 'history') && size(infoT.history, 2) >= 7
    h = infoT.history;
    info.history(:, 2:3) = -h(:, [3 2]);
    info.history(:, 6:7) = h(:, [7 6]);
  end
end
