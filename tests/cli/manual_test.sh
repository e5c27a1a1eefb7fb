#!/bin/sh
# The manual page of vq42xx against the program: its header and exit
# statuses; every subcommand with each option and argument its --help names,
# under that subcommand; no paragraph twice outside the subcommands' entries
# (whose options repeat by nature); and a SEE ALSO that names a document the
# install puts where it says.
# Arguments: the manual page (roff), the program, the build directory, cmake.
# Needs groff (groff-base).
set -u
page=$1 program=$2 build=$3 cmake=$4
failed=0
fail() {
  echo "$*"
  failed=1
}

grep -q '^\.TH VQ42XX "1"' "$page" || fail "no .TH header"
grep -q '^\.SH "EXIT STATUS"' "$page" || fail "no EXIT STATUS section"

# The subcommands the help lists, nested ones as "arb upload".
subcommands() {
  "$program" $1 --help | awk '/^Subcommands:/ { listed = 1; next } listed && /^  [a-z]/ { print $1 }'
}
commands=$(for command in $(subcommands ""); do
  nested=$(subcommands "$command")
  if [ -n "$nested" ]; then
    for sub in $nested; do echo "$command $sub"; done
  else
    echo "$command"
  fi
done)
[ -n "$commands" ] || fail "the help lists no subcommand"

# The entry of a subcommand: from its heading to the next heading.
entry() {
  awk -v heading=".SS \"vq42xx $1" '
    index($0, heading) == 1 && substr($0, length(heading) + 1, 1) ~ /[" ]/ { inside = 1; print; next }
    /^\.S[SH] / { inside = 0 }
    inside' "$page"
}
echo "$commands" | while read -r command; do
  block=$(entry "$command")
  if [ -z "$block" ]; then
    echo "no entry for $command"
    exit 1
  fi
  # shellcheck disable=SC2086  # the command's words
  for option in $("$program" $command --help | awk '/^(Options|Positionals):/ { listed = 1; next }
      /^[^ ]/ { listed = 0 } listed && /^  [^ ]/ { print $1 }' | sed 's/^-h,//; s/.*,//'); do
    [ "$option" = --help ] && continue
    escaped=$(echo "$option" | sed 's/-/\\\\-/g')
    echo "$block" | grep -q -- "$escaped" || { echo "$command: $option is missing from its entry"; exit 1; }
  done
done || failed=1

# The page as text, a paragraph a line.
text=$(groff -man -Tascii -P-cbou -rLL=2000n "$page" 2>/dev/null)
# Outside the entries of the subcommands no paragraph stands twice.
repeated=$(echo "$text" | awk '/^COMMANDS/ { skip = 1; next } /^[A-Z]/ { skip = 0 } !skip' |
  sed 's/^ *//' | awk 'length($0) >= 30' | sort | uniq -d)
[ -z "$repeated" ] || fail "paragraphs that stand twice: $repeated"
# No two paragraphs of the description say the same: none shares a run of
# four words with another.
shared=$(echo "$text" | awk '/^DESCRIPTION/ { inside = 1; next } /^[A-Z]/ { inside = 0 } inside && NF' |
  awk '{
    line = tolower($0)
    gsub(/[^a-z0-9@ -]/, " ", line)
    count = split(line, word, " ")
    for (i = 1; i + 3 <= count; ++i) {
      run = word[i] " " word[i + 1] " " word[i + 2] " " word[i + 3]
      if ((run in paragraph) && paragraph[run] != NR) print run
      paragraph[run] = NR
    }
  }' | sort -u)
[ -z "$shared" ] || fail "the description repeats itself: $shared"

# SEE ALSO names the program's document, and the install of the program puts
# it there.
document=$(awk '/^\.SH "SEE ALSO"/ { inside = 1; next } /^\.SH / { inside = 0 } inside' "$page" |
  grep -o '/[^ ]*cli\.md' | sed 's/\\-/-/g' | head -n 1)
if [ -z "$document" ]; then
  fail "SEE ALSO names no document of the program"
else
  staging=$(mktemp -d)
  DESTDIR=$staging "$cmake" --install "$build" --component tools >/dev/null || fail "the install failed"
  [ -f "$staging$document" ] || fail "the install has no $document"
  rm -rf "$staging"
fi
exit $failed
