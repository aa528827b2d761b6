% OXSDPA  Reads an SDPA sparse file (.dat-s) into c, F and blockSizes.
%
%   [c, F, blockSizes] = oxsdpa(file)
%
%   The module behind OX_READ_SDPA, which is the function to call: it
%   checks its input, turns the data into the solver's problem struct and
%   names the problem after the file. Outputs:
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
%   matrices would need more than 2^31 column starts.
%
%   Example: SDPLIB's truss1, one of the files that ox ships.
%     [c, F, bs] = oxsdpa(ox_example_file('truss1'));   % bs = [2 2 2 2 2 2 1]
%
%   See also OX_READ_SDPA, OX_SDPA, OX_SDP.
