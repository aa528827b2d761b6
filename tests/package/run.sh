#!/bin/sh
# The Octave package from end to end, nothing outside a temporary folder:
# builds ox-VERSION.tar.gz from the tree (scripts/make-package), installs it
# with pkg into a temporary prefix with temporary package lists (never the
# user's or the system's), checks it in a fresh octave-cli
# (check_installed.m), uninstalls it and checks that its folders are gone.
# Then the two installs that must stop with a message saying what to
# install: no C++ compiler (CXX=/nonexistent) and no LAPACK development
# files (a LAPACK that does not link).
#   tests/package/run.sh [ROOT]      ROOT: the repository (default: ../..)
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "${1:-$here/../..}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/ox-package-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
# Octave's own files (history, the default local package list) go to a home
# of the test's own; the packages go to prefix/ and arch/.
export HOME="$work/home"
mkdir -p "$HOME" "$work/prefix" "$work/arch"
export OPENBLAS_NUM_THREADS=1
# pkg runs make with nproc("overridable") jobs, which OMP_NUM_THREADS sets.
export OMP_NUM_THREADS=4

fail() {
  echo "package test: FAIL $*"
  exit 1
}

lists="pkg('local_list', '$work/octave_packages'); pkg('global_list', '$work/global_packages');"
octave() {
  # Octave 7 prints "error: ignoring const execution_exception& while
  # preparing to exit" at every exit from --eval; it is not a failure.
  status=0
  (cd "$work" && octave-cli --no-gui --no-window-system --norc -q --eval "$lists $1") \
    >"$work/out" 2>"$work/err" || status=$?
  grep -v 'ignoring const execution_exception' "$work/err" >>"$work/out" || true
  return $status
}
installed_files() {
  find "$work/prefix" "$work/arch" -mindepth 1 | wc -l
}

# The system's package list, which no step may change (every session below
# names lists of its own).
system_list() {
  f=$(cd "$work" && octave-cli --no-gui --no-window-system --norc -q --eval "disp(pkg('global_list'))" 2>/dev/null)
  if [ -f "$f" ]; then echo "$f $(cksum < "$f")"; else echo "$f absent"; fi
}
system_before=$(system_list)

"$root/scripts/make-package" "$work" || fail "scripts/make-package"
tarball=$(ls "$work"/ox-*.tar.gz)
name=$(basename "$tarball" .tar.gz)

start=$(date +%s.%N)
octave "pkg('prefix', '$work/prefix', '$work/arch'); pkg('install', '-local', '$tarball');" \
  || { cat "$work/out"; fail "pkg install $name.tar.gz"; }
end=$(date +%s.%N)
cat "$work/out"
echo "package test: pkg install took $(awk "BEGIN { printf \"%.1f\", $end - $start }") s"
[ -d "$work/prefix/$name" ] && [ -d "$work/arch/$name" ] || fail "pkg install did not create prefix/$name and arch/$name"

status=0
octave "addpath('$root/tests/octave'); addpath('$here'); check_installed('$work', '$root');" || status=$?
cat "$work/out"
[ $status -eq 0 ] || fail "check_installed"

octave "pkg('uninstall', '-local', 'ox'); l = pkg('list'); if ~isempty(l), error('still listed: %s', l{1}.name); end" \
  || { cat "$work/out"; fail "pkg uninstall ox"; }
left=$(installed_files)
[ "$left" -eq 0 ] || { find "$work/prefix" "$work/arch" -mindepth 1; fail "pkg uninstall ox left $left files"; }
echo "package test: ok   pkg uninstall ox removed prefix/$name and arch/$name"

# Installs that must stop before compiling, with what to install, and leave
# nothing behind.
check_refused() {
  what=$1
  want=$2
  shift 2
  status=0
  (export "$@"; octave "pkg('prefix', '$work/prefix', '$work/arch'); pkg('install', '-local', '$tarball');") || status=$?
  if [ $status -eq 0 ]; then
    cat "$work/out"
    fail "pkg install with $what succeeded"
  fi
  grep -q "$want" "$work/out" || { cat "$work/out"; fail "pkg install with $what: no \"$want\""; }
  [ "$(installed_files)" -eq 0 ] || fail "pkg install with $what left files behind"
  echo "package test: ok   with $what, pkg install stops:"
  grep '^ox: ' "$work/out" | sed 's/^/    /'
}
check_refused "no compiler (CXX=/nonexistent)" "apt-get install g++" CXX=/nonexistent
check_refused "no LAPACK development files (LAPACK_LIBS=-lox_no_such_lapack)" \
  "apt-get install liblapack-dev" LAPACK_LIBS=-lox_no_such_lapack

[ "$(system_list)" = "$system_before" ] || fail "the system's package list changed: $system_before"
echo "package test: ok   the system's package list is as before ($system_before)"
echo "package test: PASSED"
