% TEST_MALFORMED  Every module inside Octave survives malformed calls.
%   Each module gets a battery of calls that do not fit: every input of the
%   wrong class (single, int32, logical, char, cell, struct, complex, sparse),
%   NaN, infinite, negative, fractional-negative and huge counts, sizes and
%   flags, layouts cut short, inputs of the wrong shape, block indices out of
%   range, too few inputs and too many outputs. Each must end with an error
%   whose identifier starts with the module's name. Calls that ask for fewer
%   outputs than the module makes must succeed with the leading outputs of the
%   full call. A last line shows that Octave is still running. Exits with
%   status 1 on failure.
1;

function [ok, n] = expect_error(ok, n, module, what, f)
  % f: a function of no arguments that calls the module.
  n = n + 1;
  try
    f();
    printf('  FAIL %s %s: no error\n', module, what);
    ok = false;
  catch err
    if strncmp(err.identifier, [module ':'], numel(module) + 1)
      return;
    end
    printf('  FAIL %s %s: identifier "%s" (%s)\n', module, what, err.identifier, err.message);
    ok = false;
  end
end

function c = call_with(args, k, v)
  c = args;
  c{k} = v;
end

function c = with_entry(args, k, i, v)
  c = args;
  c{k}(i) = v;
end

% Wrong-class forms of one input. Complex and sparse forms only of non-empty
% inputs: Octave may hand an empty complex array on as real.
function forms = wrong_classes(x)
  forms = {'single', single(x); 'int32', int32(x); 'logical', x ~= 0; 'char', char(65 + 0 * x); ...
           'cell', num2cell(x); 'struct', struct('a', 1)};
  if ~isempty(x)
    forms(end + 1, :) = {'complex', complex(x, ones(size(x)))};
    forms(end + 1, :) = {'sparse', sparse(x)};
  end
end

% Runs the generic battery over one module: classes of every input, too few
% inputs, too many outputs, hostile values at the given (input, entry) places
% (a fourth column, when set, limits the values: flags accept any finite
% value within 32-bit range).
function [ok, n] = battery(ok, n, module, args, nout, places)
  f = str2func(module);
  for k = 1:numel(args)
    forms = wrong_classes(args{k});
    for j = 1:rows(forms)
      bad = call_with(args, k, forms{j, 2});
      [ok, n] = expect_error(ok, n, module, sprintf('input %d %s', k - 1, forms{j, 1}), @() f(bad{:}));
    end
  end
  for m = 0:numel(args) - 1
    few = args(1:m);
    [ok, n] = expect_error(ok, n, module, sprintf('%d inputs', m), @() f(few{:}));
  end
  try
    f(args{1:end-1});
  catch err
    if ~strcmp(err.identifier, [module ':nargin']) || isempty(strfind(err.message, sprintf('Expecting %d input arguments.', numel(args))))
      printf('  FAIL %s: too few inputs gave "%s" / "%s"\n', module, err.identifier, err.message);
      ok = false;
    end
  end
  [ok, n] = expect_error(ok, n, module, sprintf('%d outputs', nout + 1), @() assign_outputs(f, args, nout + 1));
  hostile = {NaN, Inf, -Inf, -1, -2.5, 2^31, -2^31 - 1, 2^32, 1e300, -1e300, 1e10};
  for p = 1:rows(places)
    [k, i, label, values] = places{p, :};
    if isempty(values)
      values = hostile;
    end
    for h = 1:numel(values)
      bad = with_entry(args, k, i, values{h});
      [ok, n] = expect_error(ok, n, module, sprintf('%s = %g', label, values{h}), @() f(bad{:}));
    end
  end
end

function assign_outputs(f, args, nout)
  outs = cell(1, nout);
  [outs{:}] = f(args{:});
end

% Fewer outputs than the module makes: the call succeeds and hands back the
% leading outputs of the full call.
function [ok, n] = fewer_outputs(ok, n, module, args, nout)
  f = str2func(module);
  full = cell(1, nout);
  [full{:}] = f(args{:});
  for m = 0:nout - 1
    n = n + 1;
    try
      if m == 0
        f(args{:});
        got = {ans};
      else
        got = cell(1, m);
        [got{:}] = f(args{:});
      end
      if ~isequal(got, full(1:max(m, 1)))
        printf('  FAIL %s with %d outputs: outputs differ from the full call\n', module, m);
        ok = false;
      end
    catch err
      printf('  FAIL %s with %d outputs: %s (%s)\n', module, m, err.identifier, err.message);
      ok = false;
    end
  end
end

ok = true;
errors = 0;
fewer = 0;
randn('seed', 11);

% ---------------------------------------------------------------- oxcore
% Every kind: symmetric blocks of orders 2 and 1, a skew block of order 3, a
% 2 x 3 rectangular block, two scalar variables; d = 4.
d = 4;
core = cell(1, 23);
core{1} = [2 1 1 2, 2 1, 3, 2, 3];
core{2} = [1 0 1; 1 1 1];                 % symCounts: plus, minus, pair per block
core{3} = randn(3, d); core{4} = randn(1, d); core{5} = randn(3, d); core{6} = randn(3, d);
core{7} = randn(4, 1);
core{8} = 1; core{9} = randn(3, d); core{10} = randn(3, d); core{11} = randn(3, 1);
core{12} = 1; core{13} = randn(2, d); core{14} = randn(3, d); core{15} = randn(6, 1);
core{16} = [1 1; 0 1];                    % scalarCounts: plus, minus per variable
core{17} = randn(d, 1); core{18} = randn(d, 2); core{19} = randn(2, 1);
core{20} = [core{17}, core{18}]; core{21} = core{20}';
core{22} = 20 * eye(d) + 0.1 * ones(d);
core{23} = [0 1];
[A, st, g, H] = oxcore(core{:});
ok = ok && isequal(size(H), [15 15]) && st == 1;
flag = {NaN, Inf, -Inf, 2^31, -2^31 - 1, 1e300};
places = {1, 1, 'nSym', []; 1, 2, 'nSkew', []; 1, 3, 'nRect', []; 1, 4, 'nScalar', [];
          1, 5, 'symmetric order', []; 1, 7, 'skew order', []; 1, 8, 'rect rows', []; 1, 9, 'rect cols', [];
          2, 1, 'symPlus', []; 2, 6, 'symPair', []; 8, 1, 'skewPair', []; 12, 1, 'rectPair', [];
          16, 3, 'scalarMinus', []; 23, 1, 'control(1)', flag; 23, 2, 'control(2)', flag};
[ok, errors] = battery(ok, errors, 'oxcore', core, 4, places);
shapes = {
  'layout cut to 3', call_with(core, 1, core{1}(1:3))
  'layout cut to 8', call_with(core, 1, core{1}(1:8))
  'layout empty', call_with(core, 1, [])
  'symCounts short', call_with(core, 2, [1 0 1])
  'symPlusFactors a row short', call_with(core, 3, randn(2, d))
  'symPlusFactors a row long', call_with(core, 3, randn(4, d))
  'symMinusFactors a column short', call_with(core, 4, randn(1, d - 1))
  'symPairRight rows differ', call_with(core, 6, randn(2, d))
  'symValues short', call_with(core, 7, randn(3, 1))
  'skewCounts empty', call_with(core, 8, [])
  'skewPairLeft transposed', call_with(core, 9, randn(d, 3))
  'skewValues long', call_with(core, 11, randn(4, 1))
  'rectPairRight rows of p', call_with(core, 14, randn(2, d))
  'rectValues short', call_with(core, 15, randn(5, 1))
  'scalarCounts short', call_with(core, 16, [1 1 0])
  'scalarPlusColumns rows below d', call_with(core, 17, randn(d - 1, 1))
  'scalarMinusColumns a column short', call_with(core, 18, randn(d, 1))
  'scalarValues empty', call_with(core, 19, [])
  'scalarColumns transposed', call_with(core, 20, core{21})
  'scalarColumnsT short', call_with(core, 21, core{21}(1:2, :))
  'constTerm not square', call_with(core, 22, randn(d, d + 1))
  'constTerm larger than the factors', call_with(core, 22, eye(d + 1))
  'control of one entry', call_with(core, 23, 0)
  'control empty', call_with(core, 23, [])
  'symmetric order of 70000', with_entry(core, 1, 5, 70000)
  'huge term count', with_entry(core, 2, 1, 2^31 - 1)
};
for s = 1:rows(shapes)
  bad = shapes{s, 2};
  [ok, errors] = expect_error(ok, errors, 'oxcore', shapes{s, 1}, @() oxcore(bad{:}));
end
[ok, fewer] = fewer_outputs(ok, fewer, 'oxcore', core, 4);
printf('oxcore: done\n');

% ---------------------------------------------------------------- oxfloor, oxceil
% X the second symmetric block (order 2), Y the first skew block (order 2),
% a scalar variable after them; N = M = 1 + 3 + 1 + 1.
bound = cell(1, 8);
bound{1} = [2 1 0 1, 1 2, 2];
bound{2} = [0.3; 3; 0.1; 3; 0.2; 0.5];
bound{3} = 2; bound{4} = 1;
bound{5} = 0.1 * randn(2); bound{6} = 0.1 * randn(2);
bound{7} = randn(6, 1); bound{8} = randn(6);
places = {1, 1, 'nSym', []; 1, 2, 'nSkew', []; 1, 3, 'nRect', []; 1, 4, 'nScalar', [];
          1, 5, 'symmetric order 1', []; 1, 6, 'symmetric order 2', []; 1, 7, 'skew order', [];
          3, 1, 'symIndex', []; 4, 1, 'skewIndex', []};
for module = {'oxfloor', 'oxceil'}
  module = module{1};
  f = str2func(module);
  [ok, errors] = battery(ok, errors, module, bound, 4, places);
  shapes = {
    'layout cut to 6', call_with(bound, 1, bound{1}(1:6))
    'layout of 4 zeros', call_with(bound, 1, [0 0 0 0])
    'symIndex 0', call_with(bound, 3, 0)
    'symIndex past nSym', call_with(bound, 3, 3)
    'symIndex empty', call_with(bound, 3, [])
    'skewIndex 0.5', call_with(bound, 4, 0.5)
    'skewIndex past nSkew', call_with(bound, 4, 2)
    'skewIndex empty', call_with(bound, 4, [])
    'x short', call_with(bound, 2, bound{2}(1:5))
    'bound a row short', call_with(bound, 5, randn(1, 2))
    'bound a column short', call_with(bound, 5, randn(2, 1))
    'skew bound rows differ', call_with(bound, 6, randn(3, 2))
    'skew bound a column short', call_with(bound, 6, randn(2, 1))
    'grad short', call_with(bound, 7, randn(5, 1))
    'hess not square', call_with(bound, 8, randn(6, 5))
    'hess ends inside Y', call_with(call_with(bound, 8, randn(4)), 7, randn(4, 1))
    'orders differ', call_with(bound, 1, [2 1 0 1, 1 3, 2])
  };
  for s = 1:rows(shapes)
    bad = shapes{s, 2};
    [ok, errors] = expect_error(ok, errors, module, shapes{s, 1}, @() f(bad{:}));
  end
  try
    bad = call_with(bound, 1, [2 1 0 1, 1 3, 2]);
    f(bad{:});
  catch err
    if ~strcmp(err.identifier, [module ':dimensions']) || isempty(strfind(err.message, 'Dimensions are incorrect'))
      printf('  FAIL %s orders differ: "%s" / "%s"\n', module, err.identifier, err.message);
      ok = false;
    end
  end
  [ok, fewer] = fewer_outputs(ok, fewer, module, bound, 4);
  if strcmp(module, 'oxceil')
    printf('\n');   % after the console text oxceil prints for blocks of different orders
  end
  printf('%s: done\n', module);
end

% ---------------------------------------------------------------- oxbox
% A symmetric block of order 2, two scalar variables inside their bounds.
box = {[1 0 0 2 2], [0.1; 0.2; 0.3; 0.5; 1.5], [0; 1], [1; 2], randn(5, 1), randn(5)};
places = {1, 1, 'nSym', []; 1, 2, 'nSkew', []; 1, 3, 'nRect', []; 1, 4, 'nScalar', [];
          1, 5, 'symmetric order', []};
[ok, errors] = battery(ok, errors, 'oxbox', box, 5, places);
shapes = {
  'layout cut to 4', call_with(box, 1, box{1}(1:4))
  'layout cut to 3', call_with(box, 1, [0 0 0])
  'x short', call_with(box, 2, box{2}(1:4))
  'lo short', call_with(box, 3, 0)
  'up empty', call_with(box, 4, [])
  'grad short', call_with(box, 5, randn(4, 1))
  'hess not square', call_with(box, 6, randn(5, 4))
  'hess smaller than the scalar variables', call_with(call_with(box, 6, randn(4)), 5, randn(4, 1))
  'more scalar variables than x holds', with_entry(box, 1, 4, 3)
};
for s = 1:rows(shapes)
  bad = shapes{s, 2};
  [ok, errors] = expect_error(ok, errors, 'oxbox', shapes{s, 1}, @() oxbox(bad{:}));
end
[ok, fewer] = fewer_outputs(ok, fewer, 'oxbox', box, 5);
printf('oxbox: done\n');

% A valid call after all of it still gives the same result.
[A2, st2, g2, H2] = oxcore(core{:});
ok = ok && isequal(A2, A) && isequal(g2, g) && isequal(H2, H);
if ~ok
  printf('test_malformed: FAILED\n');
  exit(1);
end
printf('test_malformed: %d malformed calls ended in identified errors, %d calls with fewer outputs succeeded; Octave still running\n', errors, fewer);
