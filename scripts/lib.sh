# Shared by the scripts: repository paths and the interpreters found on this machine.
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD="$ROOT/build"
STAGE="$BUILD/stage"
SV_VERSIONS="${SV_VERSIONS:-3.6 3.7 3.8 3.9 3.10 3.11 3.12 3.13}"
export DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1

# pyenv's root, asked once and exported so that nested scripts reuse it (each `pyenv root`
# costs a tenth of a second).
if [ -z "${SV_PYENV_ROOT:-}" ]; then
  SV_PYENV_ROOT=${PYENV_ROOT:-$(pyenv root 2>/dev/null || true)}
  SV_PYENV_ROOT=${SV_PYENV_ROOT:-$HOME/.pyenv}
fi
export SV_PYENV_ROOT

# Prints the interpreter path for version $1 (newest pyenv install of it), or nothing.
sv_find_python() {
  local ver=$1 best=""
  for d in "$SV_PYENV_ROOT"/versions/"$ver".*; do
    [ -x "$d/bin/python$ver" ] || continue
    case "${d##*/}" in "$ver".*[!0-9.]*) continue ;; esac   # skip dev/rc builds
    best="$d/bin/python$ver"
  done
  [ -n "$best" ] || best=$(command -v "python$ver" 2>/dev/null || true)
  printf '%s' "$best"
}

# Sets SV_PYTHON to the interpreter for version $1 with the module staged for it, or says
# what is missing (status 2). The module file itself: scripts/demo builds the newest
# interpreter only, and the stage folders of the others exist without it.
sv_staged_python() {
  local ver=$1 f
  SV_PYTHON=$(sv_find_python "$ver")
  if [ -z "$SV_PYTHON" ]; then
    echo "CPython $ver is not installed" >&2
    return 2
  fi
  for f in "$STAGE/py$ver/orlask/"sheetvellum.*; do [ -f "$f" ] && return 0; done
  echo "orlask.sheetvellum is not built for CPython $ver: run scripts/build" \
       "(SV_VERSIONS=$ver scripts/build builds that version alone)" >&2
  return 2
}

# Whether this runs under CI (CI set and not "false").
sv_in_ci() {
  [ -n "${CI:-}" ] && [ "${CI:-}" != false ]
}

# Makes the environment of a test run its own (sv_test_env): the variables with which a
# machine or a user steers Python (buffering, paths, encodings, warnings), the locale, the
# .NET runtime's knobs, the host's trace, the stand-ins' switches and the demo's settings are
# dropped, and the locale and time zone are fixed, so that no setting of the machine that
# runs the tests decides a result. CI, SV_VERSIONS, PATH, HOME and DOTNET_ROOT are kept.
sv_test_env() {
  local name
  for name in $(compgen -e); do
    case $name in
      PYTHON*|LC_*|LANG|LANGUAGE|TZ|COREHOST_*|COMPlus_*|SVSTUB_*|SHEETVELLUM_*|NETCORE_WRAPPER_*) unset "$name" ;;
      SV_DEBUG_CHECKS) unset "$name" ;;
      DOTNET_ROOT*|DOTNET_CLI_*|DOTNET_NOLOGO|DOTNET_SKIP_FIRST_TIME_EXPERIENCE) ;;
      DOTNET_*) unset "$name" ;;
    esac
  done
  export LC_ALL=C.UTF-8 TZ=UTC
}

# Sets SV_FOUND (versions present) and SV_FOUND_PYTHONS ("<version>|<path>;..."), and
# prints which are missing. Under CI (sv_in_ci) a missing one fails the scan: every
# interpreter must be built and tested there.
sv_scan_pythons() {
  SV_FOUND=""
  SV_FOUND_PYTHONS=""
  local missing="" path
  for v in $SV_VERSIONS; do
    path=$(sv_find_python "$v")
    if [ -n "$path" ]; then
      SV_FOUND="$SV_FOUND $v"
      SV_FOUND_PYTHONS="$SV_FOUND_PYTHONS;$v|$path"
    else
      missing="$missing $v"
    fi
  done
  SV_FOUND=${SV_FOUND# }
  SV_FOUND_PYTHONS=${SV_FOUND_PYTHONS#;}
  echo "CPython found:${SV_FOUND:+ $SV_FOUND}"
  [ -z "$missing" ] || echo "CPython MISSING (not built, not tested):$missing"
  if [ -n "$missing" ] && sv_in_ci; then
    echo "error: CPython$missing not installed; CI builds and tests every one of $SV_VERSIONS" >&2
    return 1
  fi
  if [ -z "$SV_FOUND" ]; then
    echo "error: none of CPython $SV_VERSIONS is installed" >&2
    return 1
  fi
}

# Whether the CMake tree DIR is configured with every -DNAME=VALUE among the arguments
# (sv_configured DIR ARG...): a tree configured with other values (another interpreter
# list, -Werror off) is not, whatever was set in it before, nor one whose configuring
# failed (no build files).
sv_configured() {
  local dir=$1 arg name line
  shift
  [ -f "$dir/CMakeCache.txt" ] || return 1
  [ -f "$dir/build.ninja" ] || [ -f "$dir/Makefile" ] || return 1
  for arg in "$@"; do
    case "$arg" in -D*=*) ;; *) continue ;; esac
    name=${arg#-D}
    name=${name%%=*}
    line=$(grep -m1 "^${name%%:*}:" "$dir/CMakeCache.txt") || return 1
    [ "${line#*=}" = "${arg#*=}" ] || return 1
  done
}

# Whether GoogleTest's header or CMake package is under a prefix CMake searches by default
# (CMAKE_PREFIX_PATH, GTEST_ROOT, /usr/local, /usr).
sv_gtest_present() {
  local prefixes prefix f
  IFS=: read -ra prefixes <<< "${CMAKE_PREFIX_PATH:+$CMAKE_PREFIX_PATH:}${GTEST_ROOT:+$GTEST_ROOT:}/usr/local:/usr"
  for prefix in "${prefixes[@]}"; do
    for f in "$prefix"/include/gtest/gtest.h "$prefix"/lib*/cmake/GTest/GTestConfig.cmake \
             "$prefix"/lib/*/cmake/GTest/GTestConfig.cmake; do
      [ -e "$f" ] && return 0
    done
  done
  return 1
}

# Configures the CMake tree DIR from the repository (sv_configure DIR ARG...), with Ninja
# when present.
sv_configure() {
  local dir=$1 gen=()
  shift
  command -v ninja >/dev/null && gen=(-G Ninja)
  cmake -S "$ROOT" -B "$dir" "${gen[@]}" "$@"
}

# Environment for running the staged module under interpreter version $1; the module and
# its sibling packages from stage folder $2 (default: $STAGE), the .NET parts from $STAGE.
sv_env() {
  export PYTHONPATH="${2:-$STAGE}/py$1${PYTHONPATH:+:$PYTHONPATH}"
  export NETCORE_WRAPPER_NETCORE_DIR_orlask="$STAGE/runtime"
  export NETCORE_WRAPPER_ASSEMBLY_DIR_orlask="$STAGE/assemblies"
  export PYTHONDONTWRITEBYTECODE=1
}
