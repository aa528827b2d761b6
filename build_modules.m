function build_modules(outdir)
% BUILD_MODULES  Compiles the ox modules with mex.
%   build_modules() builds the modules into the folder of this file;
%   build_modules(outdir) builds them into outdir (created when missing).
%   The modules: oxcore, oxfloor, oxceil, oxbox, and where their sources
%   are in the tree the solver oxsdp (what ox_sdp calls) and the SDPA
%   reader oxsdpa. The help texts (help/NAME.m) are copied beside the
%   modules, so that `help oxcore` works once outdir is on the path.
%
%   Runs in MATLAB and in GNU Octave and links the LAPACK/BLAS of the host
%   it runs in, with the integer width those libraries use:
%     MATLAB  -lmwlapack -lmwblas, 64-bit integers (OX_BLAS_INT64);
%     Octave  mkoctfile's LAPACK_LIBS and BLAS_LIBS (-llapack -lblas on
%             Debian), 32-bit integers unless Octave was built with 64-bit
%             Fortran integers.
%   Either way the hidden Fortran string-length arguments are passed: they
%   are what gfortran-built libraries expect, and a library that does not
%   read them (MATLAB's) ignores trailing arguments.

  root = fileparts(mfilename('fullpath'));
  if nargin < 1 || isempty(outdir)
    outdir = root;
  end
  if ~exist(outdir, 'dir')
    mkdir(outdir);
  end
  outdir = absolute_path(outdir);

  % Each module: its entry, and the folders whose other sources it links.
  % In core/ and barriers/ the files named ox* are gateways of their own
  % modules; oxsdp takes the kernels of those folders only.
  entries = {'oxcore',  'core/oxcore.cpp',    {'core', 'common', 'gateway'};
             'oxfloor', 'barriers/oxfloor.cpp', {'barriers', 'common', 'gateway'};
             'oxceil',  'barriers/oxceil.cpp',  {'barriers', 'common', 'gateway'};
             'oxbox',   'barriers/oxbox.cpp',   {'barriers', 'common', 'gateway'};
             'oxsdp',   'sdp/oxsdp.cpp',      {'sdp', 'core:kernels', 'barriers:kernels', 'common', 'gateway'};
             'oxsdpa',  'sdpa/oxsdpa.cpp',    {'sdpa', 'common', 'gateway'}};
  isOctave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
  entryFiles = cellfun(@(f) file_name(f), entries(:, 2), 'UniformOutput', false);

  built = 0;
  for k = 1:size(entries, 1)
    name = entries{k, 1};
    entry = fullfile(root, entries{k, 2});
    if ~exist(entry, 'file')
      if k <= 4
        error('build_modules:missingSource', 'build_modules: %s is missing.', entry);
      end
      continue;                          % a module whose sources are not in this tree
    end
    sources = {entry};
    folders = entries{k, 3};
    for j = 1:numel(folders)
      parts = regexp(folders{j}, ':', 'split');
      sources = [sources, cpp_files(fullfile(root, parts{1}), entryFiles, numel(parts) > 1)]; %#ok<AGROW>
    end
    fprintf('build_modules: %s (%d sources)\n', name, numel(sources));
    if isOctave
      build_octave(name, sources, root, outdir);
    else
      build_matlab(name, sources, root, outdir);
    end
    helpFile = fullfile(root, 'help', [name, '.m']);
    if exist(helpFile, 'file')
      copyfile(helpFile, fullfile(outdir, [name, '.m']));
    end
    built = built + 1;
  end
  fprintf('build_modules: %d modules in %s\n', built, outdir);
end

function build_octave(name, sources, root, outdir)
% mkoctfile --mex reads the compiler flags from CXXFLAGS in its environment:
% set mkoctfile's own flags plus ours for the call, and restore it after.
  flags = [strtrim(mkoctfile('-p', 'CXXFLAGS')), ' -std=c++17 -fvisibility=hidden', ...
           ' -fvisibility-inlines-hidden'];
  libs = [split_words(mkoctfile('-p', 'LAPACK_LIBS')), split_words(mkoctfile('-p', 'BLAS_LIBS'))];
  if isempty(libs)
    libs = {'-llapack', '-lblas'};
  end
  defs = {};
  if octave_blas_int64()
    defs = {'-DOX_BLAS_INT64'};
  end
  oldFlags = getenv('CXXFLAGS');
  setenv('CXXFLAGS', flags);
  try
    mex(['-I', root], defs{:}, '-o', fullfile(outdir, [name, '.', mexext()]), sources{:}, libs{:});
  catch err
    restore_flags(oldFlags);
    rethrow(err);
  end
  restore_flags(oldFlags);
end

function build_matlab(name, sources, root, outdir)
% MATLAB's libmwlapack/libmwblas take 64-bit integers. On Windows they
% export the routines without the trailing underscore, so the names the
% sources declare (common/lapack.h) are mapped onto them there.
  args = {'-largeArrayDims', ['-I', root], '-DOX_BLAS_INT64'};
  if ispc
    text = fileread(fullfile(root, 'common', 'lapack.h'));
    names = regexp(text, 'void\s+(\w+)_\s*\(', 'tokens');
    for k = 1:numel(names)
      args{end + 1} = sprintf('-D%s_=%s', names{k}{1}, names{k}{1}); %#ok<AGROW>
    end
    cc = mex.getCompilerConfigurations('C++', 'Selected');
    if isempty(cc) || isempty(strfind(lower(cc(1).ShortName), 'mingw'))
      args{end + 1} = 'COMPFLAGS=$COMPFLAGS /std:c++17';
    else
      args{end + 1} = 'CXXFLAGS=$CXXFLAGS -std=c++17 -fvisibility=hidden';
    end
  else
    args{end + 1} = 'CXXFLAGS=$CXXFLAGS -std=c++17 -fvisibility=hidden';
  end
  mex(args{:}, '-outdir', outdir, '-output', name, sources{:}, '-lmwlapack', '-lmwblas');
end

function wide = octave_blas_int64()
% Octave built with 64-bit Fortran integers links a 64-bit-integer BLAS.
  wide = false;
  try
    env = __octave_config_info__('build_environment');
    wide = ~isempty(strtrim(env.F77_INTEGER_8_FLAG));
  catch
  end
end

function files = cpp_files(folder, entryFiles, kernelsOnly)
% The .cpp files of a folder, in name order, without the module entries
% (and the command line's main, oxsdp_main.cpp); kernelsOnly: without any
% file named ox* (the gateways of that folder's modules).
  list = dir(fullfile(folder, '*.cpp'));
  names = sort({list.name});
  keep = ~ismember(names, [entryFiles(:)', {'oxsdp_main.cpp'}]);
  if kernelsOnly
    keep = keep & cellfun(@isempty, regexp(names, '^ox', 'once'));
  end
  files = strcat([folder, filesep], names(keep));
end

function name = file_name(path)
  [~, base, ext] = fileparts(path);
  name = [base, ext];
end

function words = split_words(s)
  words = regexp(strtrim(s), '\s+', 'split');
  words = words(~cellfun(@isempty, words));
end

function restore_flags(oldFlags)
  if isempty(oldFlags)
    unsetenv('CXXFLAGS');
  else
    setenv('CXXFLAGS', oldFlags);
  end
end

function p = absolute_path(p)
  if isempty(regexp(p, '^([\\/]|[A-Za-z]:)', 'once'))
    p = fullfile(pwd(), p);
  end
end
