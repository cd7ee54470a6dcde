#!/usr/bin/env bash
# Every program and library that a build makes looks for its libraries only in fixed places: each RUNPATH
# or RPATH entry of an ELF file is an absolute folder or one relative to the file itself ($ORIGIN), never
# empty (the current folder) nor relative (the folder the user starts it from). The build tree is globbed,
# so a new program, library or Python module is covered without a change here.
# A Windows build has no RUNPATH: there every PE file of the build must import its DLLs by bare name,
# which Windows looks up beside the program and in the system's folders, never by a relative path.
# Usage: check_library_paths.sh BUILD_DIR [OBJDUMP]   (OBJDUMP: the one that reads the build's PE files)
set -uo pipefail
build=$1
objdump=${2:-objdump}
failures=0 checked=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Files the build made, without what CMake's own compiler probes and the Windows tests' wine prefix hold.
built_files() {
  find "$build" \( -path "$build/CMakeFiles" -o -path "$build/wine-prefix" \) -prune -o -type f -print0
}

elf_entries_ok() {
  local file=$1 dynamic tag paths entry
  dynamic=$(readelf -d "$file" 2>/dev/null) || return 0
  grep -q '^Dynamic section' <<<"$dynamic" || return 0  # an object file or a static program
  checked=$((checked + 1))
  for tag in RUNPATH RPATH; do
    paths=$(sed -n "s/.*($tag).*\[\(.*\)\]\$/\1/p" <<<"$dynamic")
    [[ -z $paths ]] && ! grep -q "($tag)" <<<"$dynamic" && continue
    # A trailing ':' is an empty entry too: keep it as one by adding a sentinel end.
    IFS=: read -r -a entries <<<"$paths:."
    unset 'entries[-1]'
    local bad=()
    for entry in "${entries[@]}"; do
      case $entry in
        /* | '$ORIGIN' | '$ORIGIN/'* | '${ORIGIN}' | '${ORIGIN}/'*) ;;
        '') bad+=("an empty one (the current folder)") ;;
        *) bad+=("the relative '$entry'") ;;
      esac
    done
    if ((${#bad[@]} > 0)); then
      fail "${file#"$build"/}: $tag [$paths] has ${#bad[@]} bad entries, first $(printf '%s\n' "${bad[@]}" | head -1)"
    fi
  done
}

pe_imports_ok() {
  local file=$1 names name
  names=$("$objdump" -p "$file" 2>/dev/null | sed -n 's/^\s*DLL Name: //p') || return 0
  checked=$((checked + 1))
  while IFS= read -r name; do
    [[ -z $name ]] && continue
    [[ $name == */* || $name == *\\* ]] && fail "${file#"$build"/} imports the DLL '$name' by a path"
  done <<<"$names"
}

while IFS= read -r -d '' file; do
  magic=$(head -c 4 "$file" 2>/dev/null | od -An -c | tr -d ' ')
  case $magic in
    177ELF) elf_entries_ok "$file" ;;
    MZ*) [[ $file == *.exe || $file == *.dll ]] && pe_imports_ok "$file" ;;
  esac
done < <(built_files)

# A glob that found nothing would pass without checking: the build makes programs and libraries.
((checked > 0)) || fail "no program or library with dynamic linking found in $build"
((failures == 0)) || exit 1
echo "library search paths of $checked programs and libraries: absolute or \$ORIGIN only"
