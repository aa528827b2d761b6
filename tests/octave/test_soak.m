% TEST_SOAK  No memory growth across many module calls in one session.
%   Each module is called in a loop with diagonal matrices (eye, c * eye)
%   and ranges (a:b) among its inputs, the kinds of value that Octave keeps
%   in a form of its own, and ox_sdp solves a small problem in a loop; the
%   growth of the resident set (/proc/self/statm) over the loop is bounded.
%   Every loop first checks that the call gives what the same call with full
%   inputs gives. Octave only; the C++ tests see no host of this kind.
%   Optional overrides (set before calling): soakCalls, soakSolves.
1;

function kb = resident_kb()
  % Resident set of this process, in kB.
  v = sscanf(fileread('/proc/self/statm'), '%d');
  kb = v(2) * 4096 / 1024;
end

function grown = growth_kb(f, args, nout, n)
  % RSS growth over n calls [out{1:nout}] = f(args{:}), after a warm-up of
  % a tenth as many (at most 2000) that lets the session reach its size.
  out = cell(1, nout);
  for k = 1:max(1, min(2000, round(n / 10)))
    [out{:}] = f(args{:});
  end
  r0 = resident_kb();
  for k = 1:n
    [out{:}] = f(args{:});
  end
  grown = resident_kb() - r0;
end

function c = full_args(c)
  for k = 1:numel(c)
    if isnumeric(c{k})
      c{k} = full(c{k}) + 0;     % + 0 makes a range or diagonal matrix plain
    end
  end
end

ok = true;
if ~exist('soakCalls', 'var'), soakCalls = 30000; end
if ~exist('soakSolves', 'var'), soakSolves = 8000; end
boundKb = 1024;     % about 13 000 calls that keep 80 bytes each
solveBoundKb = 512; % about 6 500 solves that keep one such read

% oxcore: one scalar variable with three plus columns, d = 3.
core = cell(1, 23);
core{1} = [0 0 0 1];
[core{[2 8 12]}] = deal(1:0);                      % empty ranges: no terms
[core{[3 4 5 6 9 10 13 14]}] = deal(zeros(0, 3));
[core{[7 11 15]}] = deal(zeros(0, 1));
core{16} = [3 0];
core{17} = eye(3);                                 % scalarPlusColumns
core{18} = zeros(3, 0);
core{19} = 1;
core{20} = eye(3);                                 % scalarColumns
core{21} = eye(3);                                 % scalarColumnsT
core{22} = 2 * eye(3);                             % constTerm
core{23} = 0:1;                                    % control: derivatives, cross blocks

% oxfloor / oxceil: symmetric and skew blocks of order 2, N = 4.
floorIn = {[1 1 0 0 2 2], 1:4, 1, 1, -10 * eye(2), eye(2), zeros(4, 1), eye(4)};
ceilIn = floorIn;
ceilIn{5} = 20 * eye(2);

% oxbox: three bounded scalars.
boxIn = {[0 0 0 3], 1:3, 0:2, 2:4, zeros(3, 1), eye(3)};

modules = {'oxcore', @oxcore, core, 4; 'oxfloor', @oxfloor, floorIn, 4; ...
           'oxceil', @oxceil, ceilIn, 4; 'oxbox', @oxbox, boxIn, 5};
for i = 1:rows(modules)
  [name, f, args, nout] = modules{i, :};
  got = cell(1, nout);
  want = cell(1, nout);
  [got{:}] = f(args{:});
  [want{:}] = f(full_args(args){:});
  ok = ox_check(ok, isequal(got, want), '%s: diagonal and range inputs give what full inputs give', name);
  grown = growth_kb(f, args, nout, soakCalls);
  ok = ox_check(ok, grown <= boundKb, '%s: %d calls grow the session by %.0f kB (at most %d kB)', name, ...
                soakCalls, grown, boundKb);
end

% ox_sdp: minimise x1 + 2 x2 subject to diag(x) - I >= 0 and x >= 0:1, in
% a problem struct that holds diagonal matrices and a range (x = [1; 1]).
lmi.scalarCounts = [1 0; 1 0];
lmi.scalarPlusColumns = eye(2);
lmi.scalarMinusColumns = zeros(2, 0);
lmi.constTerm = -eye(2);
prob = struct('layout', [0 0 0 2], 'c', [1; 2], 'lo', 0:1);
prob.lmi = {lmi};
[x, info] = ox_sdp(prob);
ok = ox_check(ok, strcmp(info.status, 'solved'), 'ox_sdp: %s', info.status);
ok = ox_check_close(ok, x, [1; 1], 1e-6, 'ox_sdp: x');
grown = growth_kb(@ox_sdp, {prob}, 2, soakSolves);
ok = ox_check(ok, grown <= solveBoundKb, 'ox_sdp: %d solves grow the session by %.0f kB (at most %d kB)', ...
              soakSolves, grown, solveBoundKb);

ox_finish(ok);
