#!/bin/sh
# help2man runs this in place of a program to make the program's man page
# from the program's own --help and --version, so the page says what the
# program says. PROGRAM is the path of kt750, kt750-tool or kt750-sim.
#   --version  the first line of the program's ("kt750 (kt750-tool) 0.1"):
#              program, package and version for the page's header;
#   --help     the program's help with its exit codes moved to a section
#              EXIT STATUS and the rest of --version (the PC tool version)
#              to a section VERSION; for kt750 first a section COMMANDS with
#              the help of every command that kt750 --help lists, each under
#              the command's name.
set -eu
: "${PROGRAM:?PROGRAM is the path of the program}"
case "${1:-}" in
  --version) "$PROGRAM" --version | head -n 1; exit 0 ;;
  --help) ;;
  *) echo "usage: PROGRAM=PATH $0 --help|--version" >&2; exit 2 ;;
esac

# Prints standard input without the paragraph "Exit codes: ...", which goes
# to the file $1.
without_exit_codes() {
  awk -v codes="$1" '
    /^Exit codes: / { inside = 1; sub(/^Exit codes: /, "") }
    inside && /^$/ { inside = 0 }
    inside { print > codes; next }
    { print }'
}

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$PROGRAM" --help | without_exit_codes "$work/codes"
if [ "$(basename "$PROGRAM")" = kt750 ]; then
  printf '\n*Commands*\n\n'
  # The commands as kt750 --help lists them: "  kt750 NAME ...". Each
  # command's "Usage: SYNOPSIS" becomes a subsection "kt750 NAME:" over the
  # synopsis; the headings, --help and the exit codes (the same for every
  # command) are left out.
  for command in $("$PROGRAM" --help | sed -n 's/^  kt750 \([a-z][a-z-]*\) .*/\1/p'); do
    "$PROGRAM" "$command" --help | without_exit_codes /dev/null | awk -v command="$command" '
      NR == 1 { sub(/^Usage: /, ""); print "kt750 " command ":"; print "  " $0; next }
      /^(Options|Arguments):$/ || /^  -h, --help / { next }
      { print }'
    echo
  done
fi
printf '\n*Exit status*\n\n'
cat "$work/codes"
printf '\n*Version*\n\n'
"$PROGRAM" --version | tail -n +2
