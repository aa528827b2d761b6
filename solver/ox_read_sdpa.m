function varargout = ox_read_sdpa(file)
% OX_READ_SDPA  Read a semidefinite program from a file in SDPA sparse format.
%
%   prob = ox_read_sdpa(file)
%   [c, F, blockSizes] = ox_read_sdpa(file)
%
%   Reads a .dat-s file and returns the problem
%     minimise c' * x  subject to  x_1 F_1 + ... + x_m F_m - F_0  >= 0
%   as the solver's problem struct, ox_sdpa(c, F, blockSizes), with
%   prob.name set to the file name without folder and extension
%   ('truss1' for data/sdplib/truss1.dat-s). With three outputs the data
%   as read are returned instead: c (m x 1), F (1 x (m+1) cell of sparse
%   symmetric n x n matrices, F{1} = F_0, F{k+1} = F_k) and blockSizes
%   (1 x nBlocks, negative for a diagonal block), n = sum(abs(blockSizes)).
%
%   The file holds, in this order:
%     comment lines       only at the top; their first non-blank character
%                         is " or *
%     m                   the number of variables, alone on its line
%     nBlocks             the number of blocks, alone on its line
%     block sizes         nBlocks integers, a negative size for a diagonal
%                         block
%     c                   m numbers (may continue over several lines)
%     entries             one per line: k block i j value, k = 0..m (0 is
%                         F_0), i <= j within the block; the entry is
%                         mirrored to (j, i)
%   The characters { } ( ) , count as blanks anywhere, so "{1.0, 2.0}" is
%   read as two numbers. On the lines of m, nBlocks, the block sizes and c,
%   a note after the numbers that starts with = " or * ("3 = mDIM") is
%   skipped. An entry given as i > j is read as its mirror (j, i).
%
%   Nothing is guessed: the same position (k, block, i, j) given twice,
%   also once as (i, j) and once as (j, i), is an error, not a sum.
%
%   Errors (the message names the file and the line):
%     ox_read_sdpa:badInput    file is not a character vector
%     ox_read_sdpa:noFile      the file does not exist or cannot be read
%     ox_read_sdpa:truncated   the file ends before the header or an entry
%                              is complete
%     ox_read_sdpa:count       a line holds more or fewer numbers than its
%                              place needs (m, nBlocks, block sizes, c, the
%                              five numbers of an entry)
%     ox_read_sdpa:notNumber   a token that is not a decimal number
%     ox_read_sdpa:notFinite   NaN or Inf
%     ox_read_sdpa:notInteger  m, nBlocks, a block size, k, block, i or j
%                              that is not an integer
%     ox_read_sdpa:empty       m = 0 or nBlocks = 0 (or negative)
%     ox_read_sdpa:badBlock    a block size 0, or an entry's block outside
%                              1..nBlocks
%     ox_read_sdpa:badMatrix   an entry's k outside 0..m
%     ox_read_sdpa:badIndex    an entry's i or j outside 1..|block size|
%     ox_read_sdpa:offDiagonal an entry with i ~= j in a diagonal block
%     ox_read_sdpa:duplicate   a position given twice
%
%   Example:
%     prob = ox_read_sdpa('data/sdplib/truss1.dat-s');
%     [x, info] = ox_sdp(prob);   % info.primal is SDPLIB's -8.999996
%
%   See also OX_SDPA, OX_SDP.

  if nargin ~= 1 || ~ischar(file) || size(file, 1) ~= 1
    error('ox_read_sdpa:badInput', 'ox_read_sdpa: the file name must be a character vector');
  end
  if nargout > 1 && nargout ~= 3
    error('ox_read_sdpa:badInput', 'ox_read_sdpa: ask for one output (prob) or three (c, F, blockSizes)');
  end
  if ~exist(file, 'file')
    error('ox_read_sdpa:noFile', 'ox_read_sdpa: %s: no such file', file);
  end
  fid = fopen(file, 'r');
  if fid < 0
    error('ox_read_sdpa:noFile', 'ox_read_sdpa: %s: cannot be opened', file);
  end
  text = fread(fid, Inf, '*char')';
  fclose(fid);

  [c, F, blockSizes] = parse(text, file);
  if nargout == 3
    varargout = {c, F, blockSizes};
  else
    prob = ox_sdpa(c, F, blockSizes);
    [~, base] = fileparts(file);
    prob.name = base;
    varargout = {prob};
  end
end

function [c, F, blockSizes] = parse(text, file)
  text(text == '{' | text == '}' | text == '(' | text == ')' | text == ',') = ' ';
  nl = find(text == char(10));
  lineStart = [1, nl + 1];
  lineEnd = [nl - 1, numel(text)];
  nLines = numel(lineStart);

  % Header: comment lines, m, nBlocks, block sizes, c, read line by line.
  L = 1;
  while L <= nLines
    tok = tokens(text, lineStart(L), lineEnd(L));
    if ~isempty(tok) && tok{1}(1) ~= '"' && tok{1}(1) ~= '*'
      break;
    end
    L = L + 1;
  end
  [m, L] = headerList(text, lineStart, lineEnd, L, 1, 'm', file);
  m = headerIntegers(m, L, 'm', file);
  if m <= 0
    fail(file, L, 'empty', sprintf('m = %d: a problem needs at least one variable', m));
  end
  [nBlocks, L] = headerList(text, lineStart, lineEnd, L + 1, 1, 'the number of blocks', file);
  nBlocks = headerIntegers(nBlocks, L, 'the number of blocks', file);
  if nBlocks <= 0
    fail(file, L, 'empty', sprintf('%d blocks: a problem needs at least one block', nBlocks));
  end
  [blockSizes, L] = headerList(text, lineStart, lineEnd, L + 1, nBlocks, 'block sizes', file);
  blockSizes = headerIntegers(blockSizes, L, 'block sizes', file);
  if any(blockSizes == 0)
    fail(file, L, 'badBlock', sprintf('block %d has size 0', find(blockSizes == 0, 1)));
  end
  [c, L] = headerList(text, lineStart, lineEnd, L + 1, m, 'c', file);
  c = c(:);

  % Entries: the rest of the file, five numbers per non-blank line,
  % converted in one pass.
  first = L + 1;
  if first > nLines
    body = '';
    bodyStarts = [];
  else
    body = text(lineStart(first):end);
    bodyStarts = lineStart(first:end) - lineStart(first) + 1;
  end
  blank = isspace(body);
  tokStart = find(~blank & [true, blank(1:end - 1)]);
  if isempty(tokStart)
    perLine = zeros(size(bodyStarts));
  else
    perLine = histc(tokStart, [bodyStarts, Inf]);
    perLine = perLine(1:numel(bodyStarts));
  end
  bad = find(perLine ~= 0 & perLine ~= 5, 1);
  if ~isempty(bad)
    lastUsed = find(perLine ~= 0, 1, 'last');
    if bad == lastUsed && perLine(bad) < 5
      fail(file, first + bad - 1, 'truncated', ...
           sprintf('the file ends inside an entry (%d of 5 numbers)', perLine(bad)));
    end
    fail(file, first + bad - 1, 'count', ...
         sprintf('%d numbers where an entry has 5 (k block i j value)', perLine(bad)));
  end
  checkNumbers(body, bodyStarts, first, file);
  [vals, count] = sscanf(body, '%f');
  if count ~= numel(tokStart)
    fail(file, first, 'notNumber', 'the entries do not read as numbers');
  end
  E = reshape(vals, 5, []);
  entryLine = find(perLine == 5) + first - 1;
  nonFinite = find(~isfinite(E(5, :)), 1);
  if ~isempty(nonFinite)
    fail(file, entryLine(nonFinite), 'notFinite', 'the value is NaN or Inf');
  end
  k = E(1, :); b = E(2, :); i = E(3, :); j = E(4, :); v = E(5, :);
  e = find(k ~= fix(k) | b ~= fix(b) | i ~= fix(i) | j ~= fix(j), 1);
  if ~isempty(e)
    fail(file, entryLine(e), 'notInteger', 'k, block, i and j must be integers');
  end
  e = find(k < 0 | k > m, 1);
  if ~isempty(e)
    fail(file, entryLine(e), 'badMatrix', sprintf('matrix %d outside 0..%d', k(e), m));
  end
  e = find(b < 1 | b > nBlocks, 1);
  if ~isempty(e)
    fail(file, entryLine(e), 'badBlock', sprintf('block %d outside 1..%d', b(e), nBlocks));
  end
  order = abs(blockSizes(b));
  e = find(i < 1 | j < 1 | i > order | j > order, 1);
  if ~isempty(e)
    fail(file, entryLine(e), 'badIndex', sprintf('(%d, %d) outside block %d of order %d', ...
         i(e), j(e), b(e), order(e)));
  end
  e = find(blockSizes(b) < 0 & i ~= j, 1);
  if ~isempty(e)
    fail(file, entryLine(e), 'offDiagonal', sprintf('(%d, %d) off the diagonal of diagonal block %d', ...
         i(e), j(e), b(e)));
  end

  % Positions in the whole n x n matrix, upper triangle.
  n = sum(abs(blockSizes));
  offset = cumsum([0, abs(blockSizes(1:end - 1))]);
  row = offset(b) + min(i, j);
  col = offset(b) + max(i, j);
  [key, perm] = sort(k * n * n + (col - 1) * n + row);
  twice = find(diff(key) == 0, 1);
  if ~isempty(twice)
    fail(file, entryLine(max(perm(twice), perm(twice + 1))), 'duplicate', ...
         sprintf('matrix %d, block %d, (%d, %d) is also given on line %d', ...
                 k(perm(twice)), b(perm(twice)), min(i(perm(twice)), j(perm(twice))), ...
                 max(i(perm(twice)), j(perm(twice))), entryLine(min(perm(twice), perm(twice + 1)))));
  end

  % One sparse matrix per k, entries sorted by k, mirrored off the diagonal.
  k = k(perm); row = row(perm); col = col(perm); v = v(perm);
  if isempty(k)
    upto = zeros(1, m + 2);
  else
    upto = [0, cumsum(histc(k, 0:m))];
  end
  F = cell(1, m + 1);
  for t = 1:m + 1
    s = upto(t) + 1:upto(t + 1);
    r = row(s); q = col(s); w = v(s);
    off = r ~= q;
    F{t} = sparse([r, q(off)], [q, r(off)], [w, w(off)], n, n);
  end
end

function tok = tokens(text, a, b)
  tok = regexp(text(a:b), '\S+', 'match');
end

function [vals, L] = headerList(text, lineStart, lineEnd, L, want, what, file)
% The next want numbers from line L on (blank lines skipped); the line that
% completes the list may end in a note (= " or *), nothing else.
  nLines = numel(lineStart);
  if want > numel(text)
    fail(file, nLines, 'truncated', sprintf('the file ends before %s (too short for %d numbers)', what, want));
  end
  vals = zeros(1, want);
  got = 0;
  while true
    if L > nLines
      fail(file, nLines, 'truncated', sprintf('the file ends before %s (%d of %d numbers read)', ...
           what, got, want));
    end
    tok = tokens(text, lineStart(L), lineEnd(L));
    note = find(cellfun(@(t) any(t(1) == '="*'), tok), 1);
    if ~isempty(note)
      tok = tok(1:note - 1);
    end
    if ~isempty(tok)
      if got + numel(tok) > want
        fail(file, L, 'count', sprintf('%d numbers where %s needs %d', got + numel(tok), what, want));
      end
      vals(got + (1:numel(tok))) = headerNumbers(tok, L, what, file);
      got = got + numel(tok);
      if got == want
        return;
      end
    end
    L = L + 1;
  end
end

function x = headerNumbers(tok, L, what, file)
  t = find(cellfun('isempty', regexp(tok, ['^', numberPattern(), '$'], 'once')), 1);
  if ~isempty(t)
    if ~isempty(regexpi(tok{t}, '^[+-]?(nan|inf|infinity)$', 'once'))
      fail(file, L, 'notFinite', sprintf('%s: "%s"', what, tok{t}));
    end
    fail(file, L, 'notNumber', sprintf('%s: "%s" is not a number', what, tok{t}));
  end
  x = str2double(tok);
  if ~all(isfinite(x))
    fail(file, L, 'notFinite', sprintf('%s: a number too large for a double', what));
  end
end

function x = headerIntegers(x, L, what, file)
  if any(x ~= fix(x))
    fail(file, L, 'notInteger', sprintf('%s: %.17g is not an integer', what, x(find(x ~= fix(x), 1))));
  end
end

function checkNumbers(body, bodyStarts, first, file)
% The first token of the entries that is not a decimal number, found by one
% regular expression over the whole text.
  where = regexp([' ', body, ' '], ['\s(?!', numberPattern(), '\s)\S'], 'once');
  if isempty(where)
    return;
  end
  L = first + find(bodyStarts <= where, 1, 'last') - 1;
  tok = regexp(body(where:end), '^\S+', 'match', 'once');
  if ~isempty(regexpi(tok, '^[+-]?(nan|inf|infinity)$', 'once'))
    fail(file, L, 'notFinite', sprintf('"%s"', tok));
  end
  fail(file, L, 'notNumber', sprintf('"%s" is not a number', tok));
end

function p = numberPattern()
  p = '[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?';
end

function fail(file, L, reason, what)
  error(['ox_read_sdpa:', reason], 'ox_read_sdpa: %s, line %d: %s', file, L, what);
end
