% ox_read_sdpa and the command line build/oxsdp solve the same problem: the
% struct comes from the conversion the command line uses (sdpa/to_problem.cpp,
% through the module oxsdpa), so on SDPLIB files (hinf3's blocks need an
% eigendecomposition) and on files written by ox_write_sdpa (max-cut with its
% equalities, a problem with scalar bounds: diagonal blocks) the status, the iterations, the objective and every entry of
% x agree to the bit.
ok = true;
exe = fullfile(fileparts(fileparts(which('oxsdpa'))), 'oxsdp');
ok = ox_check(ok, exist(exe, 'file') == 2, 'the command line is built beside the modules (%s)', exe);
dir0 = tempname();
mkdir(dir0);
ex = ox_examples();
files = [fullfile('data', 'sdplib', {'hinf3.dat-s', 'control1.dat-s', 'truss1.dat-s'}), ...
         {ox_write_sdpa(ox_compile(ex(2).P), fullfile(dir0, 'maxcut.dat-s')), ...
          ox_write_sdpa(ox_compile(ex(5).P), fullfile(dir0, 'bounds.dat-s'))}];
for k = 1:numel(files)
  file = files{k};
  [~, name] = fileparts(file);
  [x, info] = ox_sdp(ox_read_sdpa(file));
  out = fullfile(dir0, [name '.sol']);
  [st, txt] = system(sprintf('"%s" "%s" --quiet --out "%s"', exe, file, out));
  it = regexp(txt, 'iterations: (\d+)', 'tokens', 'once');
  status = regexp(txt, 'status: (\w+)', 'tokens', 'once');
  xs = [];
  primal = NaN;
  fid = fopen(out);
  if fid >= 0
    fgetl(fid);
    head = fgetl(fid);
    fgetl(fid);
    xs = fscanf(fid, '%f', numel(x));
    fclose(fid);
    primal = str2double(regexp(head, 'primal objective ([^,]+),', 'tokens', 'once'));
  end
  ok = ox_check(ok, ~isempty(status) && strcmp(status{1}, info.status) && ~isempty(it) && ...
                str2double(it{1}) == info.iterations, '%s: the same status and iterations (%s, %d; command line exit %d: %s)', ...
                name, info.status, info.iterations, st, strtrim(strrep(txt, sprintf('\n'), '; ')));
  ok = ox_check(ok, primal == info.primal, '%s: the same objective to the bit (%.17g, %.17g)', name, info.primal, primal);
  ok = ox_check(ok, isequal(xs, x), '%s: the same x to the bit (largest difference %g)', name, max(abs([xs; NaN] - [x; NaN])));
end
confirm_recursive_rmdir(false);
rmdir(dir0, 's');
ox_finish(ok);
