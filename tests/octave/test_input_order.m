% TEST_INPUT_ORDER  Why the gateways ask for an input's data before its shape.
%   ox_order_probe (tests/octave/mex, built with mkoctfile into the folder
%   that OX_TEST_MEX_DIR names) reads one input either through the gateways'
%   view (gateway/inputs.h) or column count first. In one session, eye(3)
%   and 1:3, which Octave keeps as a diagonal matrix and a range, are read
%   in a loop both ways: column count first grows the session by about 80
%   bytes a call, the view keeps nothing. Both read the same values.
1;

function kb = resident_kb()
  v = sscanf(fileread('/proc/self/statm'), '%d');
  kb = v(2) * 4096 / 1024;
end

function grown = growth_kb(a, how, n)
  for k = 1:2000
    ox_order_probe(a, how);
  end
  r0 = resident_kb();
  for k = 1:n
    ox_order_probe(a, how);
  end
  grown = resident_kb() - r0;
end

ok = true;
mexDir = getenv('OX_TEST_MEX_DIR');
ok = ox_check(ok, ~isempty(mexDir) && exist(fullfile(mexDir, 'ox_order_probe.mex'), 'file') ~= 0, ...
              'ox_order_probe.mex in OX_TEST_MEX_DIR (%s)', mexDir);
if ~ok
  ox_finish(ok);
end
addpath(mexDir);

n = 30000;
inputs = {eye(3), 'eye(3)'; 1:3, '1:3'; 2 * eye(3), '2 * eye(3)'; [1 2 3; 4 5 6], 'a full matrix'};
for i = 1:rows(inputs)
  [a, name] = inputs{i, :};
  [r0, c0, s0] = ox_order_probe(a, 0);
  [r1, c1, s1] = ox_order_probe(a, 1);
  ok = ox_check(ok, isequal([r0 c0 s0], [r1 c1 s1], [size(a), sum(a(:))]), ...
                '%s: both orders read %d x %d, sum %g', name, r0, c0, s0);
  viewed = growth_kb(a, 0, n);
  ok = ox_check(ok, viewed <= 256, '%s through the view: %d calls grow the session by %.0f kB', name, n, viewed);
  if i < rows(inputs)
    % The mechanism: shape first keeps about 80 bytes a call (2.3 MB here).
    shaped = growth_kb(a, 1, n);
    ok = ox_check(ok, shaped >= 1024, '%s column count first: %d calls grow the session by %.0f kB', name, n, ...
                  shaped);
  end
end

ox_finish(ok);
