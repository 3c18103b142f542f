#!/usr/bin/env bash
# Checks what a user gets beyond the build tree: the installed tool, manual
# page, embedding header and CMake package, the Debian package, and the
# examples (CMake, Make, Meson) built against the installed tool and package,
# including that a changed data file is embedded anew. tests/embed_check.sh
# checks dolvenix_embed itself.
#
#   tests/install_check.sh [BUILD_DIR]     (default: build, already built)
#
# Needs cmake, cpack, make, meson, a C compiler, groff, dpkg-deb,
# dpkg-shlibdeps, gzip, lintian, readelf and python3; mandoc is used too when
# it is there.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=$(realpath "${1:-build}")
[ -f "$build_dir/CPackConfig.cmake" ] || { echo "install check: $build_dir is not a configured build tree" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "install check: $*" >&2; exit 1; }
step() { echo "--- $*"; }

# The exact output for samples/abc.txt, written out independently of the tool.
printf 'char  hexdata[] = { \n0x61,0x62,0x63,\n0x00   };    /* 3 bytes */' > "$work/abc.expected"
check_tool() {  # the tool at $1 converts the sample and reports a missing file
  "$1" samples/abc.txt > "$work/abc.out" || fail "$1 failed on samples/abc.txt"
  cmp -s "$work/abc.out" "$work/abc.expected" || fail "$1 wrote the wrong text for samples/abc.txt"
  local status=0
  "$1" "$work/missing" 2> "$work/missing.err" || status=$?
  [ "$status" -eq 1 ] || fail "$1 exited $status for a missing file"
  [ "$(cat "$work/missing.err")" = "ERR: cannot open $work/missing 2" ] || fail "$1 wrote '$(cat "$work/missing.err")' for a missing file"
}

lint_man_page() {  # any warning at all fails
  local output
  output=$(groff -ww -z -man "$1" 2>&1) || fail "groff failed on $1"
  [ -z "$output" ] || fail "groff warns about $1: $output"
  if command -v mandoc > /dev/null; then
    output=$(mandoc -T lint -W warning "$1" 2>&1) || fail "mandoc warns about $1: $output"
  fi
}

step "manual page lint"
lint_man_page man/dolvenix.1

step "cmake --install"
prefix=$work/prefix
cmake --install "$build_dir" --prefix "$prefix" > /dev/null
[ -x "$prefix/bin/dolvenix" ] || fail "no bin/dolvenix below the prefix"
cmp -s "$prefix/share/man/man1/dolvenix.1" man/dolvenix.1 || fail "share/man/man1/dolvenix.1 is not the manual page"
cmp -s "$prefix/include/dolvenix_embed.h" include/dolvenix_embed.h || fail "include/dolvenix_embed.h is not the header"
installed=$(cd "$prefix" && find . -type f | sort | tr '\n' ' ')
# The CMake package; its targets file is named for the build type, Release here.
package_files="lib/cmake/dolvenix/dolvenix-config-version.cmake lib/cmake/dolvenix/dolvenix-config.cmake"
package_files+=" lib/cmake/dolvenix/dolvenix-targets-release.cmake lib/cmake/dolvenix/dolvenix-targets.cmake"
package_files+=" lib/cmake/dolvenix/dolvenix_embed.cmake"
in_prefix() { local file; for file in $package_files; do printf '%s/%s ' "$1" "$file"; done; }
[ "$installed" = "./bin/dolvenix ./include/dolvenix_embed.h $(in_prefix .)./share/man/man1/dolvenix.1 " ] || fail "unexpected installed files: $installed"
check_tool "$prefix/bin/dolvenix"

step "shared libraries of the installed tool"
# The C library alone, and the loader where a target names it: the tool uses
# nothing of the C++ runtime, and loading it would be most of a small run.
needed=$(readelf -d "$prefix/bin/dolvenix" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p')
echo "NEEDED: $(echo $needed)"
[ -n "$needed" ] || fail "readelf shows no shared libraries for bin/dolvenix"
for library in $needed; do
  case $library in
    libc.so.* | ld-linux*.so.* | ld64.so.* | ld.so.*) ;;
    *) fail "bin/dolvenix needs $library; it should need only the C library" ;;
  esac
done

step "cpack -G DEB"
cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$work/package" > "$work/cpack.log" 2>&1 \
  || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
debs=("$work"/package/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made ${#debs[@]} packages"
deb=${debs[0]}
dpkg-deb -I "$deb"
dpkg-deb -c "$deb"

version=$(sed -n 's/^project(dolvenix VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = dolvenix ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', the project's is $version"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture is '$(field Architecture)'"
for name in Maintainer Description Section Priority; do
  [ -n "$(field "$name")" ] || fail "the package has no $name"
done
# dpkg-shlibdeps names a package for each shared library: libc6 alone, with
# the least version it found, follows from the check above.
libc6_alone='^libc6( \(>= [0-9][^)]*\))?$'
[[ "$(field Depends)" =~ $libc6_alone ]] || fail "Depends should name libc6 alone: '$(field Depends)'"
packaged=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $NF }' | sort | tr '\n' ' ')
expected_packaged="./usr/bin/dolvenix ./usr/include/dolvenix_embed.h $(in_prefix ./usr)./usr/share/doc/dolvenix/changelog.gz ./usr/share/doc/dolvenix/copyright"
expected_packaged+=" ./usr/share/man/man1/dolvenix.1.gz "
[ "$packaged" = "$expected_packaged" ] || fail "unexpected packaged files: $packaged"

step "lintian"
command -v lintian > /dev/null || fail "lintian is not installed (apt-get install lintian)"
# Every tag is shown, down to the pedantic ones; errors and warnings fail.
lintian --fail-on error,warning --display-info --pedantic "$deb" || fail "lintian rejects the package"

step "run the packaged tool"
dpkg-deb -x "$deb" "$work/extracted"
check_tool "$work/extracted/usr/bin/dolvenix"
packaged_page=$work/extracted/usr/share/man/man1/dolvenix.1.gz
# gzip -n: no name, no time stamp, so the page compresses to the same bytes every time.
gzip -9nc man/dolvenix.1 | cmp -s - "$packaged_page" || fail "the packaged page is not the manual page compressed with gzip -9n"
gzip -dc "$packaged_page" > "$work/dolvenix.1"
lint_man_page "$work/dolvenix.1"

doc=$work/extracted/usr/share/doc/dolvenix
gzip -9nc debian/changelog | cmp -s - "$doc/changelog.gz" || fail "changelog.gz is not debian/changelog compressed with gzip -9n"
# The copyright file's licence is LICENSE's: the same holder and year, and the
# same text once the format's indentation and " ." for blank lines are undone.
copyright=$doc/copyright
for line in 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    'Upstream-Name: dolvenix' 'Files: *' "Copyright: $(sed -n 's/^Copyright (c) //p' LICENSE)" 'License: MIT'; do
  grep -qxF "$line" "$copyright" || fail "the copyright file has no line '$line'"
done
sed -n '/^License: MIT$/,$p' "$copyright" | tail -n +2 > "$work/license.indented"
# A line that is empty or only blanks would end the field.
! grep -qvE '^ +[^ ]' "$work/license.indented" || fail "the licence text in the copyright file has a line that is not indented, or blank"
sed 's/^ //; s/^\.$//' "$work/license.indented" | cmp -s - <(sed -n '/^Permission/,$p' LICENSE) \
  || fail "the licence text in the copyright file is not the one in LICENSE"

step "a version without its changelog entry does not configure"
bumped=$work/bumped
mkdir "$bumped"
tar -C . --exclude='./build*' --exclude=./.git -cf - . | tar -C "$bumped" -xf -
sed -i 's/^\(project(dolvenix VERSION \)[0-9.]*/\1'"$version.1"'/' "$bumped/CMakeLists.txt"
if cmake -S "$bumped" -B "$bumped/build" -DBUILD_TESTING=OFF > "$work/bumped.log" 2>&1; then
  fail "version $version.1 configured without an entry in debian/changelog"
fi
grep -q "top entry of debian/changelog is" "$work/bumped.log" || { cat "$work/bumped.log" >&2; fail "configuring version $version.1 failed for another reason"; }

step "examples against the installed tool and package"
cp -R examples "$work/examples"
examples=$work/examples
export PATH="$prefix/bin:$PATH"
hash -r

# What show_embedded must print for the data file, computed here in Python.
expected_report() {
  python3 - "$examples/message.txt" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
h = 2166136261
for byte in data:
    h = ((h ^ byte) * 16777619) & 0xFFFFFFFF
print(f"size {len(data)}\nfnv1a32 {h:08x}")
PY
}
# The Makefile example under the flags that the tool's text alone fails.
strict="-O2 -Wall -Wextra -Wpedantic -Wconversion -Werror"
build_examples() {
  make -C "$examples/make" -s CFLAGS="$strict" || return 1
  cmake --build "$examples/cmake/build" > "$work/cmake-build.log" 2>&1 || { cat "$work/cmake-build.log" >&2; return 1; }
  meson compile -C "$examples/meson/build" > "$work/meson-build.log" 2>&1 || { cat "$work/meson-build.log" >&2; return 1; }
}
check_examples() {  # $1 says which data the examples should carry
  local expected
  expected=$(expected_report)
  build_examples || fail "the examples did not build with $1"
  for program in "$examples/make/show_embedded" "$examples/cmake/build/show_embedded" "$examples/meson/build/show_embedded"; do
    [ "$("$program")" = "$expected" ] || fail "$program printed '$("$program")' for $1, expected '$expected'"
  done
}
# Each change must be seen by make's time stamps, which may be whole seconds.
change_data() { sleep 1; "$@"; }

cmake -S "$examples/cmake" -B "$examples/cmake/build" -DCMAKE_PREFIX_PATH="$prefix" > /dev/null
found=$(sed -n 's/^dolvenix_DIR:PATH=//p' "$examples/cmake/build/CMakeCache.txt")
[ "$found" = "$prefix/lib/cmake/dolvenix" ] || fail "the CMake example found the package in '$found', not below the prefix"
# Meson's warning_level=3 and werror=true come from the example itself.
meson setup "$examples/meson/build" "$examples/meson" > "$work/meson-setup.log" 2>&1 \
  || { cat "$work/meson-setup.log" >&2; fail "meson setup failed for the Meson example"; }
grep -qxF "Program dolvenix found: YES ($prefix/bin/dolvenix)" "$work/meson-setup.log" \
  || { cat "$work/meson-setup.log" >&2; fail "the Meson example did not find the installed tool"; }
check_examples "the shipped message.txt"

# The package unpacked from the .deb finds its tool in the same tree.
cmake -S "$examples/cmake" -B "$work/example-deb" -DCMAKE_PREFIX_PATH="$work/extracted/usr" > /dev/null
cmake --build "$work/example-deb" > "$work/example-deb.log" 2>&1 || { cat "$work/example-deb.log" >&2; fail "the CMake example did not build against the packaged files"; }
grep -qF "$work/extracted/usr/bin/dolvenix" "$work/example-deb/CMakeFiles/show_embedded.dir/build.make" \
  || fail "the CMake example against the packaged files does not run the packaged tool"
[ "$("$work/example-deb/show_embedded")" = "$(expected_report)" ] || fail "the CMake example built against the packaged files printed '$("$work/example-deb/show_embedded")'"
# ... and the Meson example the packaged header beside the packaged tool.
meson setup "$work/meson-deb" "$examples/meson" -Ddolvenix="$work/extracted/usr/bin/dolvenix" > "$work/meson-deb.log" 2>&1 \
  && meson compile -C "$work/meson-deb" >> "$work/meson-deb.log" 2>&1 \
  || { cat "$work/meson-deb.log" >&2; fail "the Meson example did not build against the packaged files"; }
grep -qF -- "-I$work/extracted/usr/include" "$work/meson-deb/compile_commands.json" \
  || fail "the Meson example against the packaged files does not use the packaged header"
[ "$("$work/meson-deb/show_embedded")" = "$(expected_report)" ] || fail "the Meson example built against the packaged files printed '$("$work/meson-deb/show_embedded")'"

# Every byte value, over more than one 512-byte block, ending mid-line.
change_data python3 -c 'import sys; open(sys.argv[1], "wb").write(bytes(range(256)) * 3 + b"\x80\xff\x00\r\n")' "$examples/message.txt"
check_examples "a changed message.txt"

# A failed run fails the build and must not leave a broken file that looks
# newer than the data: when the data comes back with its old time stamp
# (mv keeps it), the next build has to carry it again.
mv "$examples/message.txt" "$work/message.saved"
change_data mkdir "$examples/message.txt"
if make -C "$examples/make" -s > /dev/null 2>&1; then fail "make built with a directory for message.txt"; fi
if cmake --build "$examples/cmake/build" > /dev/null 2>&1; then fail "cmake built with a directory for message.txt"; fi
if meson compile -C "$examples/meson/build" > /dev/null 2>&1; then fail "meson built with a directory for message.txt"; fi
rmdir "$examples/message.txt"
mv "$work/message.saved" "$examples/message.txt"
check_examples "message.txt put back after a failed build"

echo "install check passed"
