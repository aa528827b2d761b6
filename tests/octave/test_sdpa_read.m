% Reads SDPA sparse files: a random problem written in every accepted
% spelling and read back exactly, the 19 SDPLIB files against the sizes of
% optima.csv and a hand-checked entry, and a table of malformed files, each
% ending in its ox_read_sdpa:<reason> with the file and the line named.
ok = true;
dir0 = tempname();
mkdir(dir0);

% --- Round trip: random block structure, entries shuffled, some given as
% the lower triangle, punctuation and notes in the header, CRLF, blank
% lines, c over two lines, a comment block.
rand('seed', 13); randn('seed', 13);
bs = [3 -4 1 5 -2];
m = 6;
n = sum(abs(bs));
offset = cumsum([0 abs(bs(1:end-1))]);
c = round(100 * randn(m, 1)) / 8;
F = cell(1, m + 1);
rows = zeros(0, 5);
for t = 0:m
  M = sparse(n, n);
  for b = 1:numel(bs)
    o = abs(bs(b));
    if bs(b) > 0
      B = sprandsym(o, 0.6);
      B = B + speye(o) * (t == 0);
    else
      B = spdiags(randn(o, 1) .* (rand(o, 1) < 0.7), 0, o, o);
    end
    [ii, jj, vv] = find(triu(B));
    rows = [rows; repmat([t b], numel(ii), 1), ii, jj, vv];
    M(offset(b) + (1:o), offset(b) + (1:o)) = B;
  end
  F{t + 1} = M;
end
rows = rows(randperm(size(rows, 1)), :);
low = rand(size(rows, 1), 1) < 0.3;
rows(low, [3 4]) = rows(low, [4 3]);
crlf = [char(13) char(10)];
txt = ['" a random problem' crlf '* second comment line' crlf, ...
       sprintf('  %d = mDIM', m) crlf sprintf('%d = nBLOCK', numel(bs)) crlf crlf, ...
       '{' sprintf('%d, ', bs(1:end-1)) sprintf('%d}', bs(end)) crlf, ...
       '{' sprintf('%.17g, ', c(1:3)) crlf sprintf('%.17g ', c(4:end)) '}' crlf];
for r = 1:size(rows, 1)
  txt = [txt, sprintf('%d %d %d %d %.17g', rows(r, 1:4), rows(r, 5)), crlf];
  if r == 5
    txt = [txt, crlf];
  end
end
fileRT = fullfile(dir0, 'roundtrip.dat-s');
fid = fopen(fileRT, 'w'); fwrite(fid, txt(1:end - 2)); fclose(fid);   % no final newline
[c2, F2, bs2] = ox_read_sdpa(fileRT);
ok = ox_check(ok, isequal(bs2, bs), 'round trip: block sizes');
ok = ox_check(ok, isequal(c2, c), 'round trip: c exactly');
same = numel(F2) == m + 1;
for t = 1:min(numel(F2), m + 1)
  same = same && issparse(F2{t}) && isequal(size(F2{t}), [n n]) && isequal(F2{t}, F{t});
end
ok = ox_check(ok, same, 'round trip: the %d sparse symmetric F_k exactly (%d entries, %d as lower triangle)', ...
              m + 1, size(rows, 1), sum(low));

% --- SDPLIB: sizes against optima.csv, one hand-read entry, symmetry.
fid = fopen('data/sdplib/optima.csv'); fgetl(fid);
tab = textscan(fid, '%s %f %f %*s %*s %*s', 'Delimiter', ',');
fclose(fid);
names = tab{1};
allOk = true;
for q = 1:numel(names)
  [cq, Fq, bq] = ox_read_sdpa(fullfile('data/sdplib', [names{q} '.dat-s']));
  sym = all(cellfun(@(A) nnz(A - A') == 0, Fq));
  good = numel(cq) == tab{2}(q) && sum(abs(bq)) == tab{3}(q) && numel(Fq) == numel(cq) + 1 && sym;
  if ~good
    printf('  %s: m %d (want %d), n %d (want %d), symmetric %d\n', names{q}, numel(cq), tab{2}(q), ...
           sum(abs(bq)), tab{3}(q), sym);
  end
  allOk = allOk && good;
end
ok = ox_check(ok, allOk && numel(names) == 19, 'the %d SDPLIB files: m and n of optima.csv, symmetric F_k', numel(names));
[ct, Ft, bt] = ox_read_sdpa('data/sdplib/truss1.dat-s');
% truss1: c = [-1 -0 -2 -0 -0 -0], blocks 2 2 2 2 2 2 1, "2 2 1 2 -1.000000999999999918"
% is F_2, block 2, (1,2): rows 3..4 of the whole matrix.
ok = ox_check(ok, isequal(ct', [-1 0 -2 0 0 0]) && isequal(bt, [2 2 2 2 2 2 1]), 'truss1: c and block sizes');
ok = ox_check(ok, Ft{3}(3, 4) == -1.000000999999999918 && Ft{3}(4, 3) == Ft{3}(3, 4) && Ft{1}(13, 13) == -1, ...
              'truss1: F_2 block 2 (1,2) mirrored, F_0 block 7 (1,1)');

% --- The problem struct: ox_sdpa of the data read, with the file's name.
prob = ox_read_sdpa('data/sdplib/truss1.dat-s');
ref = ox_sdpa(ct, Ft, bt);
ref.name = 'truss1';
ok = ox_check(ok, isequal(prob, ref) && prob.m == 6 && isequal(prob.blockSizes(:)', bt), ...
              'prob = ox_read_sdpa: ox_sdpa(c, F, blockSizes) with name ''truss1''');

% --- Malformed files: text, identifier, line named in the message.
head = sprintf('2\n2\n2 -2\n1 2\n');       % m = 2, blocks 2 and -2, c, entries from line 5
cases = {
  % what                            text                                          id           line
  'empty file',                     '',                                           'truncated', 1
  'only comments',                  sprintf('"a\n*b\n'),                          'truncated', 3
  'ends inside c',                  sprintf('2\n1\n2\n1\n'),                      'truncated', 5
  'ends inside an entry',           [head sprintf('0 1 1 1 1\n1 1 1')],           'truncated', 6
  'm line with two numbers',        sprintf('2 3\n1\n2\n1 1\n'),                  'count',     1
  'three block sizes for two',      sprintf('2\n2\n2 -2 3\n1 1\n'),               'count',     3
  'three costs for m = 2',          sprintf('2\n2\n2 -2\n1 2 3\n'),               'count',     4
  'entry of six numbers',           [head sprintf('0 1 1 1 1\n1 1 1 2 3 4\n2 2 1 1 1\n')], 'count', 6
  'entry of four numbers, not last',[head sprintf('0 1 1 1\n1 1 1 2 3\n')],       'count',     5
  'letter in an entry',             [head sprintf('0 1 1 1 1\n1 1 1 x 2\n')],     'notNumber', 6
  'two decimal points',             [head sprintf('0 1 1 1 1.2.3\n')],            'notNumber', 5
  'dangling exponent',              [head sprintf('0 1 1 1 1\n\n1 1 1 2 1e\n')],  'notNumber', 7
  'sign alone',                     [head sprintf('0 1 1 1 -\n')],                'notNumber', 5
  'letter in c',                    sprintf('2\n2\n2 -2\n1 y\n'),                 'notNumber', 4
  'NaN value',                      [head sprintf('0 1 1 1 NaN\n')],              'notFinite', 5
  'Inf value',                      [head sprintf('0 1 1 1 1\n1 2 1 1 -Inf\n')],  'notFinite', 6
  'overflowing value',              [head sprintf('0 1 1 1 1e999\n')],            'notFinite', 5
  'Inf in c',                       sprintf('2\n2\n2 -2\n1 inf\n'),               'notFinite', 4
  'm = 0',                          sprintf('0\n1\n2\n'),                         'empty',     1
  'm = -1',                         sprintf('*c\n-1\n1\n2\n'),                    'empty',     2
  'no blocks',                      sprintf('2\n0\n1 2\n'),                       'empty',     2
  'm not an integer',               sprintf('2.5\n1\n2\n1 1\n'),                  'notInteger', 1
  'block size not an integer',      sprintf('2\n2\n2 1.5\n1 1\n'),                'notInteger', 3
  'block size 0',                   sprintf('2\n2\n2 0\n1 1\n'),                  'badBlock',  3
  'k not an integer',               [head sprintf('0.5 1 1 1 1\n')],              'notInteger', 5
  'index not an integer',           [head sprintf('0 1 1 1 1\n1 1 1 1.5 1\n')],   'notInteger', 6
  'k = 3 for m = 2',                [head sprintf('0 1 1 1 1\n3 1 1 1 1\n')],     'badMatrix', 6
  'k = -1',                         [head sprintf('-1 1 1 1 1\n')],               'badMatrix', 5
  'block 3 of 2',                   [head sprintf('1 3 1 1 1\n')],                'badBlock',  5
  'block 0',                        [head sprintf('1 0 1 1 1\n')],                'badBlock',  5
  'row 3 in a block of order 2',    [head sprintf('1 1 3 1 1\n')],                'badIndex',  5
  'column 0',                       [head sprintf('1 1 1 0 1\n')],                'badIndex',  5
  'index 3 in a diagonal block of 2', [head sprintf('1 2 3 3 1\n')],              'badIndex',  5
  'off-diagonal in a diagonal block', [head sprintf('1 2 1 1 1\n1 2 1 2 1\n')],   'offDiagonal', 6
  'same entry twice',               [head sprintf('1 1 1 2 1\n0 1 1 1 1\n1 1 1 2 1\n')], 'duplicate', 7
  'upper and lower both given',     [head sprintf('1 1 1 2 1\n1 1 2 1 1\n')],     'duplicate', 6
  'same zero twice',                [head sprintf('2 2 2 2 0\n2 2 2 2 0\n')],     'duplicate', 6
  'm within 1e-16 of an integer',   sprintf('1.0000000000000001\n1\n2\n1\n'),   'notInteger', 1
  'index within 1e-16 of 1',        [head sprintf('1 1 1.0000000000000001 1 1\n')], 'notInteger', 5
  'Latin-1 byte in an entry',       [head '0 1 1 1 caf' char(233) char(10)],      'notNumber', 5
  'm = 10^15 in a short file',      sprintf('1000000000000000\n1\n2\n1 2 3\n'), 'truncated', 5
};
for q = 1:size(cases, 1)
  f = fullfile(dir0, sprintf('case%02d.dat-s', q));
  fid = fopen(f, 'w'); fwrite(fid, cases{q, 2}); fclose(fid);
  id = ['ox_read_sdpa:' cases{q, 3}];
  msg = '';
  try
    ox_read_sdpa(f);
  catch e
    msg = e.message;
  end
  ok = ox_check_error(ok, @() ox_read_sdpa(f), id, '%s', cases{q, 1});
  where = sprintf('%s, line %d:', f, cases{q, 4});
  ok = ox_check(ok, ~isempty(strfind(msg, where)), '  names "...%s, line %d": %s', ...
                f(end - 11:end), cases{q, 4}, msg);
end

% A good file in the same spelling reads, so the table's failures come
% from the one fault each case carries.
f = fullfile(dir0, 'good.dat-s');
fid = fopen(f, 'w'); fwrite(fid, [head sprintf('0 1 1 1 1\n1 1 1 2 -3\n2 2 2 2 4\n')]); fclose(fid);
[cg, Fg, bg] = ox_read_sdpa(f);
ok = ox_check(ok, isequal(cg, [1; 2]) && isequal(bg, [2 -2]) && isequal(full(Fg{2}(1:2, 1:2)), [0 -3; -3 0]) ...
              && Fg{3}(4, 4) == 4 && nnz(Fg{1}) == 1, 'the table''s good twin reads as written');

% Files that must read: exactly one entry (one number a line), Latin-1
% bytes in comments and notes, a 36-byte file that declares order 10 000,
% and m = 200 000 in about 400 KB.
f = fullfile(dir0, 'one.dat-s');
fid = fopen(f, 'w'); fwrite(fid, sprintf('1\n1\n2\n1\n1 1 1 1 1.0\n')); fclose(fid);
[c1, F1, b1] = ox_read_sdpa(f);
p1 = ox_read_sdpa(f);
ok = ox_check(ok, isequal(c1, 1) && isequal(b1, 2) && nnz(F1{1}) == 0 && isequal(full(F1{2}), [1 0; 0 0]) ...
              && p1.m == 1 && strcmp(p1.name, 'one'), 'a file with exactly one entry reads');
[x1, info1] = ox_sdp(p1, struct('verbose', false));     % min x s.t. x E11 >= 0
ok = ox_check(ok, strcmp(info1.status, 'solved') && abs(x1) < 1e-7, 'and solves: %s, x = %.1e', info1.status, x1);
f = fullfile(dir0, 'latin1.dat-s');
fid = fopen(f, 'w');
fwrite(fid, ['" caf' char(233) char(10) '* ' char(255) char(10) '1 = m' char(252) char(10) '1' char(10) '2' char(10) ...
             '1' char(10) '0 1 1 2 3' char(10)]);
fclose(fid);
[c1, F1, b1] = ox_read_sdpa(f);
ok = ox_check(ok, isequal(c1, 1) && isequal(b1, 2) && isequal(full(F1{1}), [0 3; 3 0]), ...
              'Latin-1 bytes in comments and notes are read like any comment byte');
f = fullfile(dir0, 'order10000.dat-s');
fid = fopen(f, 'w'); fwrite(fid, sprintf('1\n1\n10000\n1.0\n0 1 10000 10000 1.000\n')); fclose(fid);
d = dir(f);
[c1, F1, b1] = ox_read_sdpa(f);
ok = ox_check(ok, d.bytes == 36 && isequal(b1, 10000) && issparse(F1{1}) && isequal(size(F1{1}), [10000 10000]) ...
              && nnz(F1{1}) == 1 && F1{1}(10000, 10000) == 1 && nnz(F1{2}) == 0, ...
              'a 36-byte file declaring order 10 000 reads as two sparse matrices');
f = fullfile(dir0, 'm200000.dat-s');
fid = fopen(f, 'w');
fprintf(fid, '200000\n1\n-2\n');
fprintf(fid, '%d %d %d %d %d %d %d %d %d %d\n', mod(1:200000, 10));
fprintf(fid, '0 1 1 1 1\n200000 1 2 2 -1\n');
fclose(fid);
[c1, F1, b1] = ox_read_sdpa(f);
ok = ox_check(ok, numel(c1) == 200000 && isequal(c1(8:12)', [8 9 0 1 2]) && numel(F1) == 200001 ...
              && F1{1}(1, 1) == 1 && F1{end}(2, 2) == -1 && nnz(F1{2}) == 0, 'm = 200 000 in a file of %d KB reads', ...
              round(getfield(dir(f), 'bytes') / 1024));

% A block order past 2^31: the entries read, but m + 1 sparse matrices of
% that order are refused before anything is allocated for them.
f = fullfile(dir0, 'huge.dat-s');
fid = fopen(f, 'w'); fwrite(fid, sprintf('1\n1\n-4294967300\n1\n1 1 1 1 1\n1 1 4294967297 4294967297 2\n')); fclose(fid);
ok = ox_check_error(ok, @() ox_read_sdpa(f), 'ox_read_sdpa:tooLarge', 'a diagonal block of order 2^32 + 4');

% A block whose dense constant term does not fit: order 46 341 (17.2 GB) in
% an octave-cli of its own under a 4 GB address-space limit (it does not
% start without the limit) ends in ox_read_sdpa:outOfMemory naming the
% size, and that session goes on; the three outputs are sparse and read.
f = fullfile(dir0, 'order46341.dat-s');
fid = fopen(f, 'w'); fwrite(fid, sprintf('1\n1\n46341\n1.0\n0 1 46341 46341 1.000\n')); fclose(fid);
code = sprintf(['addpath(''%s'', ''%s''); try, ox_read_sdpa(''%s''); catch e, printf(''[%%s] %%s\\n'', ' ...
                'e.identifier, e.message); end; [c1, F1, b1] = ox_read_sdpa(''%s''); printf(''goes on %%d\\n'', nnz(F1{1}));'], ...
               fileparts(which('oxsdpa')), fileparts(which('ox_read_sdpa')), f, f);
[st, out] = system(sprintf('ulimit -v 4000000 || exit 9; "%s" --no-gui --norc --eval "%s" 2>&1', ...
                           fullfile(OCTAVE_HOME, 'bin', 'octave-cli'), code));
ok = ox_check(ok, ~isempty(strfind(out, '[ox_read_sdpa:outOfMemory] ox_read_sdpa: ')) && ...
              ~isempty(strfind(out, '17179906248 bytes')) && ~isempty(strfind(out, 'goes on 1')), ...
              'a block of order 46 341 under a 4 GB limit: out of memory, the size named, the session goes on (%s)', ...
              strtrim(out));
ok = ox_check_error(ok, @() ox_read_sdpa(fullfile(dir0, 'missing.dat-s')), 'ox_read_sdpa:noFile', 'missing file');
ok = ox_check_error(ok, @() ox_read_sdpa(3), 'ox_read_sdpa:badInput', 'file name not a character vector');
confirm_recursive_rmdir(false);
rmdir(dir0, 's');
ox_finish(ok);
