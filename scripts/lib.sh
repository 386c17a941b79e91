# Shared by the scripts: repository paths and the interpreters found on this machine.
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD="$ROOT/build"
STAGE="$BUILD/stage"
SV_VERSIONS="${SV_VERSIONS:-3.6 3.7 3.8 3.9 3.10 3.11 3.12 3.13}"
export DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1

# Prints the interpreter path for version $1 (newest pyenv install of it), or nothing.
sv_find_python() {
  local ver=$1 root best=""
  root=$(pyenv root 2>/dev/null) || root="$HOME/.pyenv"
  for d in "$root"/versions/"$ver".*; do
    [ -x "$d/bin/python$ver" ] || continue
    case "${d##*/}" in "$ver".*[!0-9.]*) continue ;; esac   # skip dev/rc builds
    best="$d/bin/python$ver"
  done
  [ -n "$best" ] || best=$(command -v "python$ver" 2>/dev/null || true)
  printf '%s' "$best"
}

# Sets SV_FOUND (versions present) and prints which are missing.
sv_scan_pythons() {
  SV_FOUND=""
  local missing=""
  for v in $SV_VERSIONS; do
    if [ -n "$(sv_find_python "$v")" ]; then SV_FOUND="$SV_FOUND $v"; else missing="$missing $v"; fi
  done
  SV_FOUND=${SV_FOUND# }
  echo "CPython found:${SV_FOUND:+ $SV_FOUND}"
  [ -z "$missing" ] || echo "CPython MISSING (not built, not tested):$missing"
  if [ -z "$SV_FOUND" ]; then
    echo "error: none of CPython $SV_VERSIONS is installed" >&2
    return 1
  fi
}

# Environment for running the staged module under interpreter version $1.
sv_env() {
  export PYTHONPATH="$STAGE/py$1${PYTHONPATH:+:$PYTHONPATH}"
  export NETCORE_WRAPPER_NETCORE_DIR_orlask="$STAGE/runtime"
  export NETCORE_WRAPPER_ASSEMBLY_DIR_orlask="$STAGE/assemblies"
  export PYTHONDONTWRITEBYTECODE=1
}
