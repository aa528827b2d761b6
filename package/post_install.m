function post_install(desc)
% POST_INSTALL  Puts the help texts of the modules beside the compiled modules.
%   pkg install calls post_install(desc) once the package's files are in
%   place. Octave reads the help of NAME.mex from NAME.m in the folder of
%   NAME.mex, but pkg puts every .m file into the package folder (desc.dir)
%   and the .mex files into its architecture folder (below desc.archprefix);
%   so the help texts of oxcore, oxfloor, oxceil, oxbox, and of oxsdp and
%   oxsdpa when the package holds them, are moved there. A module that was
%   not built ends the installation with an error (pkg then removes what
%   it installed).

  modules = {'oxcore', 'oxfloor', 'oxceil', 'oxbox'};
  for name = {'oxsdp', 'oxsdpa'}
    if exist(fullfile(desc.dir, [name{1}, '.m']), 'file')
      modules{end + 1} = name{1}; %#ok<AGROW>
    end
  end
  arch = fullfile(desc.archprefix, [__octave_config_info__('canonical_host_type'), '-', ...
                                    __octave_config_info__('api_version')]);
  if ~exist(fullfile(arch, [modules{1}, '.', mexext()]), 'file')
    % Another Octave may name its architecture folder differently: take the
    % folder that holds the modules.
    found = dir(fullfile(desc.archprefix, '*', [modules{1}, '.', mexext()]));
    if numel(found) ~= 1
      error('ox:install', 'ox: the compiled module %s.%s is not in %s', modules{1}, mexext(), ...
            desc.archprefix);
    end
    arch = found(1).folder;
  end
  for k = 1:numel(modules)
    name = modules{k};
    if ~exist(fullfile(arch, [name, '.', mexext()]), 'file')
      error('ox:install', 'ox: the compiled module %s.%s is not in %s', name, mexext(), arch);
    end
    [status, msg] = movefile(fullfile(desc.dir, [name, '.m']), fullfile(arch, [name, '.m']));
    if ~status
      error('ox:install', 'ox: cannot move the help text %s.m beside its module: %s', name, msg);
    end
  end
end
