% TEST_MALFORMED  Every module inside Octave survives malformed calls.
%   Each module gets a battery of calls that do not fit: every input of the
%   wrong class (single, int32, logical, char, cell, struct, complex, sparse),
%   NaN, infinite, negative, fractional-negative and huge counts, sizes and
%   flags, layouts cut short, inputs of the wrong shape, block indices out of
%   range, too few inputs and too many outputs. Each must end with the error
%   identifier of its table row. Calls that ask for fewer outputs than the
%   module makes must succeed with the leading outputs of the full call. A
%   last check shows that Octave is still running and gives the same result.
1;

function c = call_with(args, k, v)
  c = args;
  c{k} = v;
end

function c = with_entry(args, k, i, v)
  c = args;
  c{k}(i) = v;
end

% Wrong-class forms of one input and the identifier each must raise. Complex
% and sparse forms only of non-empty inputs: Octave may hand an empty complex
% array on as real.
function forms = wrong_classes(x)
  forms = {'single', single(x), 'notDouble'; 'int32', int32(x), 'notDouble'; ...
           'logical', x ~= 0, 'notDouble'; 'char', char(65 + 0 * x), 'notDouble'; ...
           'cell', num2cell(x), 'notDouble'; 'struct', struct('a', 1), 'notDouble'};
  if ~isempty(x)
    forms(end + 1, :) = {'complex', complex(x, ones(size(x))), 'complex'};
    forms(end + 1, :) = {'sparse', sparse(x), 'sparse'};
  end
end

% Runs the generic battery over one module: classes of every input, too few
% inputs, too many outputs, hostile values at the given (input, entry) places
% (a fourth column, when set, limits the values: flags accept any finite
% value within 32-bit range). Every hostile value is a bad count.
function ok = battery(ok, module, args, nout, places)
  f = str2func(module);
  for k = 1:numel(args)
    forms = wrong_classes(args{k});
    for j = 1:rows(forms)
      bad = call_with(args, k, forms{j, 2});
      ok = ox_check_error(ok, @() f(bad{:}), [module ':' forms{j, 3}], ...
                          '%s input %d %s', module, k - 1, forms{j, 1});
    end
  end
  for m = 0:numel(args) - 1
    few = args(1:m);
    ok = ox_check_error(ok, @() f(few{:}), [module ':nargin'], '%s with %d inputs', module, m);
  end
  text = sprintf('Expecting %d input arguments.', numel(args));
  msg = error_message(@() f(args{1:end-1}));
  ok = ox_check(ok, ~isempty(strfind(msg, text)), '%s with too few inputs says "%s"', module, text);
  ok = ox_check_error(ok, @() assign_outputs(f, args, nout + 1), [module ':nargout'], ...
                      '%s with %d outputs', module, nout + 1);
  hostile = {NaN, Inf, -Inf, -1, -2.5, 2^31, -2^31 - 1, 2^32, 1e300, -1e300, 1e10};
  for p = 1:rows(places)
    [k, i, label, values] = places{p, :};
    if isempty(values)
      values = hostile;
    end
    for h = 1:numel(values)
      bad = with_entry(args, k, i, values{h});
      ok = ox_check_error(ok, @() f(bad{:}), [module ':badCount'], '%s %s = %g', module, label, values{h});
    end
  end
end

% Message of the error a call raises ('' when it raises none).
function msg = error_message(f)
  msg = '';
  try
    f();
  catch err
    msg = err.message;
  end
end

function assign_outputs(f, args, nout)
  outs = cell(1, nout);
  [outs{:}] = f(args{:});
end

% Fewer outputs than the module makes: the call succeeds and hands back the
% leading outputs of the full call.
function ok = fewer_outputs(ok, module, args, nout)
  f = str2func(module);
  full = cell(1, nout);
  [full{:}] = f(args{:});
  for m = 0:nout - 1
    got = {};
    try
      if m == 0
        f(args{:});
        got = {ans};
      else
        got = cell(1, m);
        [got{:}] = f(args{:});
      end
      same = isequal(got, full(1:max(m, 1)));
    catch err
      printf('    %s (%s)\n', err.identifier, err.message);
      same = false;
    end
    ok = ox_check(ok, same, '%s with %d outputs: the leading outputs of the full call', module, m);
  end
end

% Table of calls of wrong shapes: {description, inputs, identifier after the module's prefix}.
function ok = shape_table(ok, module, shapes)
  f = str2func(module);
  for s = 1:rows(shapes)
    bad = shapes{s, 2};
    ok = ox_check_error(ok, @() f(bad{:}), [module ':' shapes{s, 3}], '%s %s', module, shapes{s, 1});
  end
end

ok = true;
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
ok = ox_check(ok, isequal(size(H), [15 15]) && st == 1, 'oxcore: the valid call gives status 1 and a 15 x 15 hess');
flag = {NaN, Inf, -Inf, 2^31, -2^31 - 1, 1e300};
places = {1, 1, 'nSym', []; 1, 2, 'nSkew', []; 1, 3, 'nRect', []; 1, 4, 'nScalar', [];
          1, 5, 'symmetric order', []; 1, 7, 'skew order', []; 1, 8, 'rect rows', []; 1, 9, 'rect cols', [];
          2, 1, 'symPlus', []; 2, 6, 'symPair', []; 8, 1, 'skewPair', []; 12, 1, 'rectPair', [];
          16, 3, 'scalarMinus', []; 23, 1, 'control(1)', flag; 23, 2, 'control(2)', flag};
ok = battery(ok, 'oxcore', core, 4, places);
shapes = {
  'layout cut to 3', call_with(core, 1, core{1}(1:3)), 'layoutShort'
  'layout cut to 8', call_with(core, 1, core{1}(1:8)), 'layoutShort'
  'layout empty', call_with(core, 1, []), 'layoutShort'
  'symCounts short', call_with(core, 2, [1 0 1]), 'badSize'
  'symPlusFactors a row short', call_with(core, 3, randn(2, d)), 'badSize'
  'symPlusFactors a row long', call_with(core, 3, randn(4, d)), 'badSize'
  'symMinusFactors a column short', call_with(core, 4, randn(1, d - 1)), 'badSize'
  'symPairRight rows differ', call_with(core, 6, randn(2, d)), 'badSize'
  'symValues short', call_with(core, 7, randn(3, 1)), 'badSize'
  'skewCounts empty', call_with(core, 8, []), 'badSize'
  'skewPairLeft transposed', call_with(core, 9, randn(d, 3)), 'badSize'
  'skewValues long', call_with(core, 11, randn(4, 1)), 'badSize'
  'rectPairRight rows of p', call_with(core, 14, randn(2, d)), 'badSize'
  'rectValues short', call_with(core, 15, randn(5, 1)), 'badSize'
  'scalarCounts short', call_with(core, 16, [1 1 0]), 'badSize'
  'scalarPlusColumns rows below d', call_with(core, 17, randn(d - 1, 1)), 'badSize'
  'scalarMinusColumns a column short', call_with(core, 18, randn(d, 1)), 'badSize'
  'scalarValues empty', call_with(core, 19, []), 'badSize'
  'scalarColumns transposed', call_with(core, 20, core{21}), 'badSize'
  'scalarColumnsT short', call_with(core, 21, core{21}(1:2, :)), 'badSize'
  'constTerm not square', call_with(core, 22, randn(d, d + 1)), 'badSize'
  'constTerm larger than the factors', call_with(core, 22, eye(d + 1)), 'badSize'
  'control of one entry', call_with(core, 23, 0), 'badSize'
  'control empty', call_with(core, 23, []), 'badSize'
  'symmetric order of 70000', with_entry(core, 1, 5, 70000), 'tooLarge'
  'huge term count', with_entry(core, 2, 1, 2^31 - 1), 'tooLarge'
};
ok = shape_table(ok, 'oxcore', shapes);
ok = fewer_outputs(ok, 'oxcore', core, 4);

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
shapes = {
  'layout cut to 6', call_with(bound, 1, bound{1}(1:6)), 'layoutShort'
  'layout of 4 zeros', call_with(bound, 1, [0 0 0 0]), 'badCount'
  'symIndex 0', call_with(bound, 3, 0), 'badCount'
  'symIndex past nSym', call_with(bound, 3, 3), 'badCount'
  'symIndex empty', call_with(bound, 3, []), 'badSize'
  'skewIndex 0.5', call_with(bound, 4, 0.5), 'badCount'
  'skewIndex past nSkew', call_with(bound, 4, 2), 'badCount'
  'skewIndex empty', call_with(bound, 4, []), 'badSize'
  'x short', call_with(bound, 2, bound{2}(1:5)), 'badSize'
  'bound a row short', call_with(bound, 5, randn(1, 2)), 'badSize'
  'bound a column short', call_with(bound, 5, randn(2, 1)), 'badSize'
  'skew bound rows differ', call_with(bound, 6, randn(3, 2)), 'badSize'
  'skew bound a column short', call_with(bound, 6, randn(2, 1)), 'badSize'
  'grad short', call_with(bound, 7, randn(5, 1)), 'badSize'
  'hess not square', call_with(bound, 8, randn(6, 5)), 'badSize'
  'hess ends inside Y', call_with(call_with(bound, 8, randn(4)), 7, randn(4, 1)), 'badSize'
  'orders differ', call_with(bound, 1, [2 1 0 1, 1 3, 2]), 'dimensions'
};
for module = {'oxfloor', 'oxceil'}
  module = module{1};
  f = str2func(module);
  ok = battery(ok, module, bound, 4, places);
  ok = shape_table(ok, module, shapes);
  differ = call_with(bound, 1, [2 1 0 1, 1 3, 2]);
  msg = '';
  console = evalc('msg = error_message(@() f(differ{:}));');
  ok = ox_check(ok, ~isempty(strfind(msg, 'Dimensions are incorrect')), ...
                '%s orders differ says "Dimensions are incorrect"', module);
  if strcmp(module, 'oxceil')
    ok = ox_check(ok, ~isempty(strfind(console, 'Something is WRONG')), ...
                  'oxceil orders differ prints "Something is WRONG" on the console');
  end
  ok = fewer_outputs(ok, module, bound, 4);
end

% ---------------------------------------------------------------- oxbox
% A symmetric block of order 2, two scalar variables inside their bounds.
box = {[1 0 0 2 2], [0.1; 0.2; 0.3; 0.5; 1.5], [0; 1], [1; 2], randn(5, 1), randn(5)};
places = {1, 1, 'nSym', []; 1, 2, 'nSkew', []; 1, 3, 'nRect', []; 1, 4, 'nScalar', [];
          1, 5, 'symmetric order', []};
ok = battery(ok, 'oxbox', box, 5, places);
shapes = {
  'layout cut to 4', call_with(box, 1, box{1}(1:4)), 'layoutShort'
  'layout cut to 3', call_with(box, 1, [0 0 0]), 'layoutShort'
  'x short', call_with(box, 2, box{2}(1:4)), 'badSize'
  'lo short', call_with(box, 3, 0), 'badSize'
  'up empty', call_with(box, 4, []), 'badSize'
  'grad short', call_with(box, 5, randn(4, 1)), 'badSize'
  'hess not square', call_with(box, 6, randn(5, 4)), 'badSize'
  'hess smaller than the scalar variables', call_with(call_with(box, 6, randn(4)), 5, randn(4, 1)), 'badSize'
  'more scalar variables than x holds', with_entry(box, 1, 4, 3), 'badSize'
};
ok = shape_table(ok, 'oxbox', shapes);
ok = fewer_outputs(ok, 'oxbox', box, 5);

% A valid call after all of it still gives the same result.
[A2, st2, g2, H2] = oxcore(core{:});
ok = ox_check(ok, isequal(A2, A) && isequal(g2, g) && isequal(H2, H), ...
              'Octave still running: the valid oxcore call gives the same result');
ox_finish(ok);
