function file = ox_example_file(name)
% OX_EXAMPLE_FILE  The path of an example problem in SDPA form that ox ships.
%
%   file = ox_example_file(name)
%   names = ox_example_file()
%
%   Returns the full path of the example file called name, with or without
%   its extension .dat-s, so that examples run wherever ox is installed:
%     'truss1'    a truss topology design problem of SDPLIB (6 variables,
%                 7 blocks of orders 2 and 1; optimum -8.9999963)
%     'control1'  a control problem of SDPLIB (21 variables, blocks of
%                 orders 10 and 5; optimum 17.784627)
%   Without a name, returns the names as a cell. The installed package
%   keeps the files in the folder data/ beside this function; in a copy of
%   the sources they are read from data/sdplib/.
%
%   Example: solve SDPLIB's truss1.
%     prob = ox_read_sdpa(ox_example_file('truss1'));
%     [x, info] = ox_sdp(prob);           % info.primal is -8.9999963
%
%   Errors: ox_example_file:unknownName (not one of the names above),
%   ox_example_file:missing (the file is not where it belongs: a broken
%   installation).
%
%   See also OX_READ_SDPA, OX_SDP.
  names = {'truss1', 'control1'};
  if nargin < 1
    file = names;
    return;
  end
  if ~ischar(name) || size(name, 1) ~= 1
    error('ox_example_file:unknownName', 'ox_example_file: name one of: %s', strjoin(names, ', '));
  end
  base = regexprep(name, '\.dat-s$', '');
  if ~any(strcmp(names, base))
    error('ox_example_file:unknownName', 'ox_example_file: no example named "%s"; the examples are: %s', name, ...
          strjoin(names, ', '));
  end
  here = fileparts(mfilename('fullpath'));
  places = {fullfile(here, 'data'), fullfile(here, '..', 'data', 'sdplib')};
  for k = 1:numel(places)
    file = fullfile(places{k}, [base, '.dat-s']);
    if exist(file, 'file') == 2
      return;
    end
  end
  error('ox_example_file:missing', 'ox_example_file: %s.dat-s is in neither %s nor %s; reinstall the package', ...
        base, places{1}, places{2});
end
