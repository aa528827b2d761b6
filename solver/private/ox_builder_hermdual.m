function W = ox_builder_hermdual(Z)
% OX_BUILDER_HERMDUAL  The complex Hermitian dual of a real-form block.
%
%   W = ox_builder_hermdual(Z) maps the 2n x 2n dual matrix Z of the real
%   form [Re A, -Im A; Im A, Re A] >= 0 of a Hermitian A >= 0 of order n
%   onto the n x n Hermitian W with real(trace(A * W)) = <real form, Z>
%   for every Hermitian A:
%     W = (Z11 + Z22) + i (Z21 - Z12) = T Z T',  T = [I, iI],
%   so W >= 0 when Z >= 0. Used by OX_DUAL, and by OX_BUILDER_BACK for a
%   Hermitian H solved through the dual (H is W of its LMI's dual matrix).
  n = size(Z, 1) / 2;
  a = 1:n;
  b = n + 1:2 * n;
  W = (Z(a, a) + Z(b, b)) + 1i * (Z(b, a) - Z(a, b));
  W = (W + W') / 2;
end
