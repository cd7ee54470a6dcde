#!/usr/bin/env bash
# The build makes the man pages where the installed layout has them, so that man reads them from the build
# tree before any install, by path and by name through the tree's man folder.
# Usage: man_pages_test.sh BUILD_DIR PAGE...    (a page as NAME, e.g. dacstream-cli)
set -u
build=$1
shift
fail() { echo "FAIL: $*"; exit 1; }
for page in "$@"; do
  file=$build/share/man/man1/$page.1
  [[ -f $file ]] || fail "no $file"
  found=$(MANPATH= man -M "$build/share/man" -w "$page" 2>&1) || fail "man -M does not find $page: $found"
  [[ $found == "$file" ]] || fail "man -M found $found for $page"
  # The page by its path, as the README says, rendered: its NAME line names the program.
  text=$(MANWIDTH=100 man "$file" 2>&1) || fail "man $file: $text"
  grep -qE "^ +$page +\\\\?- " <<<"$text" || grep -qE "^ +$page - " <<<"$text" ||
    fail "man $file has no NAME line for $page: $(head -5 <<<"$text")"
done
echo "man pages in the build tree: $*"
