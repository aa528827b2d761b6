function varargout = ox_read_sdpa(file)
% OX_READ_SDPA  Read a semidefinite program from a file in SDPA sparse format.
%
%   prob = ox_read_sdpa(file)
%   [c, F, blockSizes] = ox_read_sdpa(file)
%
%   Reads a .dat-s file and returns the problem
%     minimise c' * x  subject to  x_1 F_1 + ... + x_m F_m - F_0  >= 0
%   as the solver's problem struct, with the fields and the layout of
%   ox_sdpa(c, F, blockSizes) and prob.name set to the file name without
%   folder and extension ('truss1' for data/sdplib/truss1.dat-s). The
%   struct is built in C++ by the conversion that the command line oxsdp
%   uses, so ox_sdp(ox_read_sdpa(file)) and oxsdp FILE solve the same
%   problem with the same iterates; ox_sdpa builds the same terms in
%   Octave, its factor columns of an eigendecomposition may differ in the
%   last bits. With three outputs the data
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
%   also once as (i, j) and once as (j, i), is an error, not a sum; an
%   integer must be whole as written (1.0000000000000001 is refused). Bytes
%   of any encoding are fine in comments and notes. The file is read by the
%   module oxsdpa, in memory that grows with the file, not with the sizes
%   it declares.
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
%     ox_read_sdpa:tooLarge    the F_k as sparse matrices would need more
%                              than 2^31 column starts, (m+1)(n+1)
%     ox_read_sdpa:outOfMemory the entries do not fit in memory, or (prob)
%                              a block's dense constant term does not
%
%   Example: SDPLIB's truss1, one of the files that ox ships (OX_EXAMPLE_FILE).
%     prob = ox_read_sdpa(ox_example_file('truss1'));
%     [x, info] = ox_sdp(prob);   % info.primal is SDPLIB's -8.999996
%
%   See also OX_SDPA, OX_SDP, OX_WRITE_SDPA.

  if nargin ~= 1 || ~ischar(file) || size(file, 1) ~= 1
    error('ox_read_sdpa:badInput', 'ox_read_sdpa: the file name must be a character vector');
  end
  if nargout > 1 && nargout ~= 3
    error('ox_read_sdpa:badInput', 'ox_read_sdpa: ask for one output (prob) or three (c, F, blockSizes)');
  end
  if ~exist(file, 'file')
    error('ox_read_sdpa:noFile', 'ox_read_sdpa: %s: no such file', file);
  end
  try
    % One output: the module converts the file in C++ (sdpa/to_problem.cpp),
    % the conversion the command line build/oxsdp solves, so that both
    % solve the same problem to the bit.
    if nargout == 3
      [c, F, blockSizes] = oxsdpa(file);
    else
      prob = oxsdpa(file);
    end
  catch err
    % Octave puts the module's name before its text; the text is ours.
    msg = err.message;
    if strncmp(msg, 'oxsdpa: ', 8)
      msg = msg(9:end);
    end
    error(err.identifier, '%s', msg);
  end
  if nargout == 3
    varargout = {c, F, blockSizes};
  else
    [~, base] = fileparts(file);
    prob.name = base;
    varargout = {prob};
  end
end
