% TEST_OXCORE_MATRIX  oxcore's constraint matrix A inside Octave.
%   A against the dense assembly of ref_oxcore, on random problems with all
%   four kinds (zero counts, an order-1 skew block, a p x 0 rectangular
%   block, a scalar variable without columns, column stride above d); then
%   malformed calls end with their identified errors and Octave goes on.
1;

function in = random_problem(d, symb, skewb, rectb, scal, extra)
  % symb: [n plus minus pair] rows; skewb: [k pair]; rectb: [p q pair];
  % scal: [plus minus] rows; extra: rows of inputs 16/17 beyond d.
  if isempty(symb), symb = zeros(0, 4); end
  if isempty(skewb), skewb = zeros(0, 2); end
  if isempty(rectb), rectb = zeros(0, 3); end
  if isempty(scal), scal = zeros(0, 2); end
  nSym = rows(symb); nSkew = rows(skewb); nRect = rows(rectb); nScalar = rows(scal);
  layout = [nSym nSkew nRect nScalar symb(:,1)' skewb(:,1)' rectb(:,1)' rectb(:,2)'];
  n = symb(:,1); k = skewb(:,1); p = rectb(:,1); q = rectb(:,2);
  in = cell(1, 23);
  in{1} = layout;
  in{2} = symb(:, 2:4);
  in{3} = randn(sum(n .* symb(:,2)), d);
  in{4} = randn(sum(n .* symb(:,3)), d);
  m4 = sum(n .* symb(:,4));
  in{5} = randn(m4, d);
  in{6} = randn(m4, d);
  in{7} = randn(sum(n .* (n + 1) / 2), 1);
  in{8} = skewb(:, 2);
  m8 = sum(k .* skewb(:,2));
  in{9} = randn(m8, d);
  in{10} = randn(m8, d);
  in{11} = randn(sum(k .* (k - 1) / 2), 1);
  in{12} = rectb(:, 3);
  in{13} = randn(sum(p .* rectb(:,3)), d);
  in{14} = randn(sum(q .* rectb(:,3)), d);
  in{15} = randn(sum(p .* q), 1);
  in{16} = scal;
  in{17} = randn(d + extra, sum(scal(:,1)));
  in{18} = randn(d + extra, sum(scal(:,2)));
  in{19} = randn(nScalar, 1);
  V = [in{17}(1:d, :), in{18}(1:d, :)];
  in{20} = V;
  in{21} = V';
  A0 = randn(d);
  in{22} = 50 * eye(d) + triu(A0) + 3 * tril(A0, -1);   % lower triangle not read
  in{23} = [1 0];
end

ok = true;
randn('seed', 7);
problems = {
  random_problem(6, [2 1 1 1; 1 0 0 0; 3 2 0 1], [3 1; 1 2; 2 0], [2 3 1; 2 0 1], [1 1; 0 0; 2 0], 2)
  random_problem(4, [], [], [], [1 0; 0 1], 0)
  random_problem(5, [1 1 0 0], [], [], [], 0)
  random_problem(3, [], [2 1], [1 1 2], [], 1)
  random_problem(4, [], [], [], [], 0)
};
for c = 1:numel(problems)
  in = problems{c};
  [A, status] = oxcore(in{:});
  Aref = ref_oxcore(in);
  ok = ox_check(ok, isequal(A, A') && status == 1, 'problem %d: status 1, A exactly symmetric', c);
  ok = ox_check_close(ok, A, Aref, 1e-12, 'problem %d: A against the dense assembly', c);
end

% Malformed calls: each ends with its oxcore: identifier and Octave carries on.
in = problems{1};
bad = {
  'too few inputs',    @(in) in(1:22),                                          'oxcore:nargin'
  'short layout',      @(in) [{[1 1 1]}, in(2:end)],                            'oxcore:layoutShort'
  'NaN count',         @(in) [in(1), {[NaN 0 0; 0 0 0; 0 0 0]}, in(3:end)],     'oxcore:badCount'
  'factor rows short', @(in) [in(1:2), {zeros(1, 6)}, in(4:end)],               'oxcore:badSize'
  'complex values',    @(in) [in(1:6), {in{7} * 1i}, in(8:end)],                'oxcore:complex'
  'sparse A0',         @(in) [in(1:21), {sparse(in{22})}, in(23)],              'oxcore:sparse'
  'int32 control',     @(in) [in(1:22), {int32([1 0])}],                        'oxcore:notDouble'
};
for b = 1:rows(bad)
  args = bad{b, 2}(in);
  ok = ox_check_error(ok, @() oxcore(args{:}), bad{b, 3}, bad{b, 1});
end
msg = '';
try
  oxcore(in{1:22});
catch err
  msg = err.message;
end
ok = ox_check(ok, ~isempty(strfind(msg, 'Expecting 23 input arguments.')), ...
              'too few inputs: the message says "Expecting 23 input arguments."');
[A, status] = oxcore(in{:});
ok = ox_check(ok, status == 1 && isequal(A, oxcore(in{:})), 'Octave still running: a valid call after the errors');
ox_finish(ok);
