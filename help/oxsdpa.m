% OXSDPA  Reads an SDPA sparse file (.dat-s): the solver's problem, or c, F and blockSizes.
%
%   prob = oxsdpa(file)
%   [c, F, blockSizes] = oxsdpa(file)
%
%   The module behind OX_READ_SDPA, which is the function to call: it
%   checks its input and names the problem after the file. With one
%   output, the solver's problem struct (the fields of OX_SDPA's, prob.name
%   ''), converted in C++ by the code the command line oxsdp uses, so both
%   solve the same problem. With three outputs, the data as read:
%     c           m x 1, the costs
%     F           1 x (m + 1) cell of sparse symmetric n x n matrices,
%                 F{1} = F_0, F{k + 1} = F_k (zero entries left out)
%     blockSizes  1 x nBlocks, negative for a diagonal block;
%                 n = sum(abs(blockSizes))
%
%   The accepted text and every error are those of OX_READ_SDPA: a file
%   that does not read ends with ox_read_sdpa:<reason> and the message
%   "ox_read_sdpa: FILE, line L: reason" (Octave puts "oxsdpa: " before
%   it). Memory grows with the file's entries, not with the sizes it
%   declares; F is refused (ox_read_sdpa:tooLarge) when its m + 1 sparse
%   matrices would need more than 2^31 column starts, and prob
%   (ox_read_sdpa:outOfMemory, naming the block) when a block's dense
%   constant term does not fit in memory.
%
%   Example: SDPLIB's truss1, one of the files that ox ships.
%     [c, F, bs] = oxsdpa(ox_example_file('truss1'));   % bs = [2 2 2 2 2 2 1]
%
%   See also OX_READ_SDPA, OX_WRITE_SDPA, OX_SDPA, OX_SDP.
