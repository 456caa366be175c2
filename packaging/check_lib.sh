# Helpers of the packaging checks (check_install, check_package,
# check_readme_command); sourced, not run.

packaging_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_dir=$(dirname "$packaging_dir")
# The one place the version is set: the project's VERSION.
project_version=$(sed -n 's/^project(Tuneweld VERSION \([0-9][0-9.]*\)[ )].*/\1/p' "$source_dir/CMakeLists.txt")
[ -n "$project_version" ] || { echo "no VERSION in the project line of CMakeLists.txt"; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "${0##*/}: $*"
  failures=$((failures + 1))
}

# Lists the files and links under $1, relative to it, sorted.
files_under() {
  (cd "$1" && find . \( -type f -o -type l \) | sed 's|^\./||' | LC_ALL=C sort)
}

# Checks that the files under $1 are exactly those of the list $2.
expect_files() {
  local got
  got=$(files_under "$1")
  if [[ $got != "$2" ]]; then
    fail "$1 holds other files than expected:"
    diff <(echo "$2") <(echo "$got") | sed -n 's/^</  missing:/p; s/^>/  extra:  /p'
  fi
}

# Converts the example song of the folder $2 with the program $1, in a scratch
# folder, and checks the result against what the program $3 writes from the
# source tree's example.
expect_converts() {
  local program=$1 examples=$2 reference=$3 run
  run=$(mktemp -d -p "$scratch")
  mkdir "$run/ours" "$run/reference"
  cp "$examples/example.rol" "$examples/example.bnk" "$run/ours/"
  cp "$source_dir/examples/example.rol" "$source_dir/examples/example.bnk" "$run/reference/"
  if ! (cd "$run/ours" && "$program" example /bexample >"$run/ours.log"); then
    fail "$program did not convert the example:"
    cat "$run/ours.log"
    return
  fi
  (cd "$run/reference" && "$reference" example /bexample >/dev/null)
  if [ ! -s "$run/ours/example.mdi" ] || [ "$(head -c 4 "$run/ours/example.mdi")" != MThd ]; then
    fail "$program wrote no MIDI file from the example"
  elif ! cmp -s "$run/ours/example.mdi" "$run/reference/example.mdi"; then
    fail "$program converted the example into other bytes than $reference"
  fi
}

# Checks that the program $1 draws the example in the folder $2 as a PNG
# picture: it finds its picture module where it is installed.
expect_draws() {
  local program=$1 examples=$2 run
  run=$(mktemp -d -p "$scratch")
  cp "$examples/example.rol" "$examples/example.bnk" "$run/"
  if ! (cd "$run" && "$program" -q example /bexample --picture example.png >"$run/draw.log" 2>&1); then
    fail "$program did not draw the example:"
    cat "$run/draw.log"
  elif [ "$(head -c 4 "$run/example.png" | tail -c 3)" != PNG ]; then
    fail "$program wrote no PNG picture of the example"
  fi
}

# Checks that $1 is the source tree's README compressed as Debian compresses
# documentation: gzip -9n, so no name or time stamp and the same bytes from
# every build.
expect_readme() {
  if [ ! -f "$1" ]; then
    fail "no $1"
  elif ! zcat -- "$1" | cmp -s - "$source_dir/README.md"; then
    fail "$1 does not hold README.md"
  elif ! gzip -9nc -- "$source_dir/README.md" | cmp -s - "$1"; then
    fail "$1 is not README.md compressed by gzip -9n (a name or a time stamp in its header?)"
  fi
}

expect_version() {
  local printed
  printed=$("$1" --version)
  [[ $printed == "Tuneweld $project_version" ]] ||
    fail "$1 --version prints \"$printed\", not \"Tuneweld $project_version\""
}

finish() {
  if ((failures)); then
    echo "${0##*/}: $failures check(s) failed"
    exit 1
  fi
  echo "${0##*/}: $1"
}
