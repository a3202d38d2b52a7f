#!/usr/bin/env bash
# The man pages the build made (BUILD_DIR/packaging/PROGRAM.1) hold what the
# programs say: every command that `kt750 --help` lists has its section in
# kt750.1, and every option of each program's --help (and of each kt750
# command's --help) appears in its page.
# Usage: man_pages_test.sh BUILD_DIR
set -euo pipefail
BUILD="$1"
fail() { echo "FAIL: $*" >&2; status=1; }
status=0
export QT_QPA_PLATFORM=offscreen

# The long options a help text lists ("  -o, --output <FILE>", "  --gsm").
options() { sed -n 's/^ \{1,10\}\(-[a-zA-Z], \)\{0,1\}--\([a-z][a-z-]*\).*/\2/p'; }
# Whether man page $1 names option --$2 (help2man writes \-\-name).
names_option() { grep -qF -- "\\-\\-${2//-/\\-}" "$1"; }

for program in kt750:src/cli/kt750 kt750-tool:src/tool/kt750-tool kt750-sim:src/sim/kt750-sim; do
  name="${program%%:*}" binary="$BUILD/${program#*:}" page="$BUILD/packaging/${program%%:*}.1"
  [ -f "$page" ] || { fail "no man page $page (is help2man installed?)"; continue; }
  grep -q "^\.TH ${name^^} \"1\"" "$page" || fail "$page: no .TH line"
  for option in $("$binary" --help | options); do
    names_option "$page" "$option" || fail "$name.1 lacks --$option"
  done
done

KT750="$BUILD/src/cli/kt750"
PAGE="$BUILD/packaging/kt750.1"
commands=$("$KT750" --help | sed -n 's/^  kt750 \([a-z][a-z-]*\) .*/\1/p')
grep -qw read <<<"$commands" && grep -qw diff <<<"$commands" || fail "kt750 --help lists only: $commands"
if [ -f "$PAGE" ]; then
  for command in $commands; do
    grep -qx ".SS \"kt750 $command:\"" "$PAGE" || fail "kt750.1 has no section for kt750 $command"
    for option in $("$KT750" "$command" --help | options); do
      names_option "$PAGE" "$option" || fail "kt750.1 lacks --$option of kt750 $command"
    done
  done
fi
[ $status -eq 0 ] && echo "ok: the man pages of kt750 ($(wc -w <<<"$commands") commands), kt750-tool and kt750-sim"
exit $status
