#!/usr/bin/env bash
# The desktop wrapper (packaging/stocktake-desktop): which environment file it reads, what it
# takes from it, and that it runs the program beside it with the arguments it was given.
#
#   test_desktop_wrapper.sh <wrapper>
#
# Each case lays out a scratch installation: the wrapper at usr/libexec/stocktake/, with its
# system file moved under the scratch root, and at usr/bin/stocktake a stand-in for the program
# that prints its arguments (each on one line, its line breaks as |) and the environment it got.
set -euo pipefail

source_wrapper=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=()
case_count=0

fail() {
  failed+=("$current: $*")
  echo "FAIL $current: $*" >&2
}

# A fresh scratch root for the case called $1.
new_root() {
  current=$1
  case_count=$((case_count + 1))
  root=$work/case-$case_count
  home=$root/home/clerk
  wrapper=$root/usr/libexec/stocktake/stocktake-desktop
  user_file=$home/.config/stocktake/environment
  system_file=$root/etc/stocktake/environment
  mkdir -p "$root/usr/libexec/stocktake" "$root/usr/bin" "$(dirname "$system_file")" \
    "$(dirname "$user_file")"
  sed "s|^system_environment=/etc/stocktake/environment\$|system_environment=$system_file|" \
    "$source_wrapper" > "$wrapper"
  grep -qxF "system_environment=$system_file" "$wrapper" ||
    { echo "the wrapper names no system file as system_environment=/etc/stocktake/environment" >&2; exit 1; }
  chmod 755 "$wrapper"
  cat > "$root/usr/bin/stocktake" <<'EOF'
#!/bin/sh
for argument in "$@"; do printf 'argument=[%s]\n' "$(printf '%s' "$argument" | tr '\n' '|')"; done
env
exit "${FAKE_EXIT_CODE:-0}"
EOF
  chmod 755 "$root/usr/bin/stocktake"
  extra_environment=()
}

# put FILE MODE TEXT: an environment file.
put() {
  printf '%s' "$3" > "$1"
  chmod "$2" "$1"
}

# Runs the wrapper with a clean environment (HOME, PATH and extra_environment) and the
# arguments given. Leaves its exit code in $code, its standard error in $stderr, the arguments
# the program got in $arguments, in order, and in $got every variable it got beyond the clean
# start, sorted.
run_wrapper() {
  local baseline=(PATH=/usr/bin:/bin "HOME=$home")
  code=0
  env -i "${baseline[@]}" "${extra_environment[@]}" "$wrapper" "$@" \
    > "$root/stdout" 2> "$root/stderr" || code=$?
  stderr=$(cat "$root/stderr")
  arguments=$(grep '^argument=' "$root/stdout" || true)
  got=$(grep -v '^argument=' "$root/stdout" | grep -vxF -e "${baseline[0]}" -e "${baseline[1]}" |
    grep -vE '^(PWD|OLDPWD|SHLVL|_)=' | LC_ALL=C sort || true)
}

expect_got() {
  [ "$got" = "$1" ] || fail "the program got"$'\n'"$got"$'\n'"instead of"$'\n'"$1"
}
expect_code() {
  [ "$code" = "$1" ] || fail "exit code $code instead of $1 (stderr: $stderr)"
}
expect_quiet() {
  [ -z "$stderr" ] || fail "unexpected warnings: $stderr"
}
expect_warning() {
  grep -qE -- "$1" <<< "$stderr" || fail "no warning matching /$1/ in: $stderr"
}
# The program was started only to show why the file was refused (the words given) and end:
# none of the arguments the start was given reached it.
expect_refused_start() {
  local first_line
  first_line=$(head -n 1 <<< "$arguments")
  [ "$first_line" = "argument=[--credentials-refused]" ] ||
    fail "the program was not told of the refusal: $arguments"
  [ "$(wc -l <<< "$arguments")" -eq 2 ] || fail "the program got more arguments: $arguments"
  for words in "$@"; do
    grep -qF -- "$words" <<< "$arguments" || fail "the refusal does not say '$words': $arguments"
  done
}
expect_not_told() {
  ! grep -qF -- "$1" <<< "$stderr" || fail "the warnings show '$1': $stderr"
}

# What a file of the user's holds, and what the program gets from it: name, file, expected.
# (Values the program gets print as NAME=value, sorted.)
marker=$work/a-value-was-run
parsing_cases=(
  "plain values pass"
  $'ISC_USER=sysdba\nISC_PASSWORD=masterkey\nPOS_PREFIX=/srv/pos\nFIREBIRD_LOCK=/run/fb\nSTOCKTAKE_NO_ANSWER_SECONDS=90\n'
  $'FIREBIRD_LOCK=/run/fb\nISC_PASSWORD=masterkey\nISC_USER=sysdba\nPOS_PREFIX=/srv/pos\nSTOCKTAKE_NO_ANSWER_SECONDS=90'

  "one pair of quotes around the whole value comes off"
  $'ISC_USER="store clerk"\nISC_PASSWORD=\'pa ss "word" \'\nPOS_PREFIX="\'/srv/pos\'"\nFIREBIRD_LOCK=""\n'
  $'FIREBIRD_LOCK=\nISC_PASSWORD=pa ss "word" \nISC_USER=store clerk\nPOS_PREFIX=\'/srv/pos\''

  "quotes that do not pair stay as written"
  $'ISC_USER="\nISC_PASSWORD="abc\'\nPOS_PREFIX=/srv/"pos"x\n'
  $'ISC_PASSWORD="abc\'\nISC_USER="\nPOS_PREFIX=/srv/"pos"x'

  "= and inner spaces stay in the value, blanks around the name and an unquoted value go"
  $'ISC_PASSWORD=a=b  c==\n  ISC_USER  =   sysdba  \t\n'
  $'ISC_PASSWORD=a=b  c==\nISC_USER=sysdba'

  "nothing in a value is run or expanded"
  "ISC_PASSWORD=\$(touch $marker)
ISC_USER=\`touch $marker\`
POS_PREFIX=\$HOME/pos;touch $marker
FIREBIRD_LOCK=\"\$(touch $marker)\"
"
  "FIREBIRD_LOCK=\$(touch $marker)
ISC_PASSWORD=\$(touch $marker)
ISC_USER=\`touch $marker\`
POS_PREFIX=\$HOME/pos;touch $marker"

  "a ~ stays as written"
  $'POS_PREFIX=~/pos\nFIREBIRD_LOCK=~root\n'
  $'FIREBIRD_LOCK=~root\nPOS_PREFIX=~/pos'

  "backslashes stay as written"
  'ISC_PASSWORD=C:\new\table\\x\c
'
  'ISC_PASSWORD=C:\new\table\\x\c'

  "comments, blank lines, CR LF line ends and a last line without its end"
  $'# ISC_USER=commented\r\n\r\n   \r\n  # ISC_PASSWORD=indented comment\r\nISC_USER=clerk\r\nISC_PASSWORD=last'
  $'ISC_PASSWORD=last\nISC_USER=clerk'

  "a hash inside a value is part of it"
  $'ISC_PASSWORD=pa#ss # not a comment\n'
  $'ISC_PASSWORD=pa#ss # not a comment'

  "export before the name is allowed"
  $'export ISC_USER=clerk\nexport  POS_PREFIX="/srv/pos"\n'
  $'ISC_USER=clerk\nPOS_PREFIX=/srv/pos'

  "a later line for the same name wins"
  $'ISC_USER=first\nISC_USER=second\n'
  $'ISC_USER=second'
)
for ((i = 0; i < ${#parsing_cases[@]}; i += 3)); do
  new_root "${parsing_cases[i]}"
  put "$user_file" 600 "${parsing_cases[i + 1]}"
  run_wrapper
  expect_code 0
  expect_quiet
  expect_got "${parsing_cases[i + 2]}"
done
[ ! -e "$marker" ] || { current="nothing is run"; fail "a value was run as a command"; }

new_root "other names are left out with a warning that names the line but not the value"
put "$user_file" 600 $'PATH=/evil/bin\nLD_PRELOAD=/evil.so\nEVIL=secret-value\nisc_user=lower\nISC_USER=ok\nISC_PASSWORD\n9X=1\n=nameless\n'
run_wrapper
expect_code 0
expect_got "ISC_USER=ok"
expect_warning "$user_file, line 1: PATH is not taken"
expect_warning "line 2: LD_PRELOAD is not taken"
expect_warning "line 3: EVIL is not taken"
expect_warning "line 4: isc_user is not taken"
expect_warning "line 6: not NAME=value"
expect_warning "line 7: not NAME=value"
expect_warning "line 8: not NAME=value"
for value in /evil secret-value lower nameless; do expect_not_told "$value"; done

# The file's mode, and whether it is read: what others may do decides.
mode_cases=(600 read 400 read 640 read 660 read 601 read 644 skipped 604 skipped 602 skipped
  666 skipped)
for ((i = 0; i < ${#mode_cases[@]}; i += 2)); do
  mode=${mode_cases[i]}
  new_root "a file of mode $mode is ${mode_cases[i + 1]}"
  put "$user_file" "$mode" $'ISC_USER=clerk\nISC_PASSWORD=secret-password\n'
  run_wrapper
  expect_code 0
  expect_not_told secret-password
  if [ "${mode_cases[i + 1]}" = read ]; then
    expect_quiet
    expect_got $'ISC_PASSWORD=secret-password\nISC_USER=clerk'
  else
    expect_got ""
    expect_warning "$user_file not read"
    expect_warning "chmod 600 '$user_file'"
    expect_warning "chmod 640 '$user_file'"
    expect_refused_start "$user_file not read: users other than its owner and group" \
      "chmod 600 '$user_file'"
  fi
done

new_root "a file this user may not read ends the start with the reason, whatever was asked"
put "$user_file" 600 $'ISC_USER=clerk\nISC_PASSWORD=secret-password\n'
chmod 000 "$user_file"
if [ -r "$user_file" ]; then
  echo "skipping '$current': this user reads files of mode 000 (root)"
else
  extra_environment=(ISC_USER=outer POS_PREFIX=/outer)
  run_wrapper --prefix /srv/pos
  expect_code 0
  expect_got $'ISC_USER=outer\nPOS_PREFIX=/outer'
  expect_warning "$user_file not read: this user may not read it"
  expect_refused_start "this user may not read it" "chmod 640 '$user_file'"
fi

new_root "without a file of the user's the system's is read"
put "$system_file" 640 $'ISC_USER=store\n'
run_wrapper
expect_code 0
expect_quiet
expect_got "ISC_USER=store"

new_root "the user's file is read instead of the system's, not as well"
put "$system_file" 640 $'ISC_USER=store\nPOS_PREFIX=/srv/pos\n'
put "$user_file" 600 $'ISC_USER=clerk\n'
run_wrapper
expect_quiet
expect_got "ISC_USER=clerk"

new_root "a user's file that others may read is not read, nor is the system's in its place"
put "$system_file" 640 $'ISC_USER=store\n'
put "$user_file" 644 $'ISC_USER=clerk\n'
run_wrapper --prefix /srv/pos
expect_got ""
expect_warning "$user_file not read"
expect_refused_start "$user_file not read"

new_root "the user's file is looked for under XDG_CONFIG_HOME"
mkdir -p "$root/config/stocktake"
put "$root/config/stocktake/environment" 600 $'ISC_USER=from-xdg\n'
put "$user_file" 600 $'ISC_USER=from-home\n'
extra_environment=("XDG_CONFIG_HOME=$root/config")
run_wrapper
expect_quiet
expect_got $'ISC_USER=from-xdg\nXDG_CONFIG_HOME='"$root/config"

new_root "a relative XDG_CONFIG_HOME is not used"
put "$user_file" 600 $'ISC_USER=from-home\n'
mkdir -p "$root/usr/libexec/stocktake/config/stocktake"
put "$root/usr/libexec/stocktake/config/stocktake/environment" 600 $'ISC_USER=relative\n'
extra_environment=("XDG_CONFIG_HOME=config")
cd "$root/usr/libexec/stocktake"
run_wrapper
cd "$work"
expect_got $'ISC_USER=from-home\nXDG_CONFIG_HOME=config'

new_root "without any file the program starts as it is, quietly"
run_wrapper
expect_code 0
expect_quiet
expect_got ""

new_root "values from the file replace those already set; others stay"
put "$user_file" 600 $'ISC_USER=from-file\n'
extra_environment=(ISC_USER=outer POS_PREFIX=/outer)
run_wrapper
expect_got $'ISC_USER=from-file\nPOS_PREFIX=/outer'

new_root "the arguments pass as given and the program's exit code comes back"
extra_environment=(FAKE_EXIT_CODE=3)
run_wrapper --prefix "/srv/my pos" "" "*"
expect_code 3
expected_arguments=$'argument=[--prefix]\nargument=[/srv/my pos]\nargument=[]\nargument=[*]'
[ "$arguments" = "$expected_arguments" ] || fail "the program got the arguments"$'\n'"$arguments"

new_root "started by a relative path, it finds the program beside it"
put "$user_file" 600 $'ISC_USER=clerk\n'
code=0
(cd "$root/usr" && env -i PATH=/usr/bin:/bin "HOME=$home" libexec/stocktake/stocktake-desktop --version) \
  > "$root/stdout" 2>&1 || code=$?
expect_code 0
grep -qx "argument=\[--version\]" "$root/stdout" || fail "the program did not run: $(cat "$root/stdout")"
grep -qx "ISC_USER=clerk" "$root/stdout" || fail "the program did not get ISC_USER"

new_root "a missing program is told and ends with 127"
rm "$root/usr/bin/stocktake"
run_wrapper
expect_code 127
expect_warning "program .*/usr/libexec/stocktake/../../bin/stocktake is missing"

if [ ${#failed[@]} -gt 0 ]; then
  echo "${#failed[@]} of $case_count cases failed" >&2
  exit 1
fi
echo "all $case_count cases passed"
