#!/bin/sh
# Writes the Debian changelog of a native package from the project's release
# notes (docs/release-notes.md): one entry per "## VERSION (YYYY-MM-DD)"
# heading, its "- " items as "  * " lines wrapped at 78 columns, signed by
# MAINTAINER on that date. Fails when the newest version is not VERSION.
# Usage: changelog.sh NOTES PACKAGE VERSION MAINTAINER > changelog
set -eu
[ $# -eq 4 ] || { echo "usage: $0 NOTES PACKAGE VERSION MAINTAINER" >&2; exit 2; }
notes="$1" package="$2" version="$3" maintainer="$4"

newest="$(sed -n 's/^## \([^ ]*\) (.*/\1/p' "$notes" | head -n 1)"
if [ "$newest" != "$version" ]; then
  echo "$notes: the newest version is '$newest', the project's version is '$version':" \
       "add the release notes of $version" >&2
  exit 1
fi

# Each heading's date, as the changelog's trailer wants it (RFC 5322, UTC).
dates="$(mktemp)"
trap 'rm -f "$dates"' EXIT
for day in $(sed -n 's/^## [^ ]* (\([0-9-]*\)).*/\1/p' "$notes"); do
  printf '%s %s\n' "$day" "$(LC_ALL=C date -u -R -d "$day")"
done > "$dates"

LC_ALL=C awk -v package="$package" -v maintainer="$maintainer" \
    -v dates="$dates" '
  BEGIN { while ((getline line < dates) > 0) { split(line, f, " "); sub(/^[^ ]* /, "", line); date[f[1]] = line } }
  # Prints the item gathered so far as "  * " and "    " lines of at most 78.
  function flush(   words, n, i, line, lead) {
    if (item == "") return
    gsub(/`/, "", item)
    n = split(item, words, " ")
    line = ""; lead = "  * "
    for (i = 1; i <= n; i++) {
      if (line != "" && length(lead line " " words[i]) > 78) { print lead line; line = ""; lead = "    " }
      line = line == "" ? words[i] : line " " words[i]
    }
    if (line != "") print lead line
    item = ""
  }
  function close_entry() {
    flush()
    if (open) printf "\n -- %s  %s\n", maintainer, when
    open = 0
  }
  /^## / {
    close_entry()
    if (entries++) print ""
    v = $2; d = $3; gsub(/[()]/, "", d)
    when = date[d]
    printf "%s (%s) unstable; urgency=medium\n\n", package, v
    open = 1
    next
  }
  !open { next }
  /^- / { flush(); item = substr($0, 3); next }
  /^  +[^ ]/ && item != "" { sub(/^ +/, ""); item = item " " $0; next }
  /^$/ { flush(); next }
  END { close_entry() }
' "$notes"
