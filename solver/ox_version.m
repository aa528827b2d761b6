function v = ox_version()
% OX_VERSION  Version of the ox modules and solver, as a string.
%   v = ox_version() returns the version number, for example '1.0.0'.
%   This line is the one place the number is kept: the CMake build and
%   the Octave package read it from here.
  v = '1.0.0';
end
