#!/usr/bin/env bash
# The packages as a user gets them. Reuses the trees that CI has built: build/ (scripts/test.sh)
# and build-win32/ (scripts/test_windows.sh); a tree not built yet is built first.
#
# Linux: the Debian package from build/, lintian (no error allowed), installed with dpkg -i;
# `tolmreports --version` and `tolmreports demo`; a host program built outside the tree, once
# with find_package(tolmreports) and once with pkg-config, calls PrintRecibo on a copy of
# examples/recibo and gets its PDF, whose producer names the version; dpkg -r, and none of
# the package's files is left.
# Windows: the .zip from build-win32/, unpacked into a folder beside a host program (the test
# host) and an example exchange folder, PrintRecibo run under Wine into a PDF; the version
# resource of the DLL in the .zip read back through the Windows API (GetFileVersionInfoW)
# and compared with the project's version.
#
#   scripts/ci/test_packages.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/setup_packages.sh

version=$(sed -nE 's/^project\(tolmreports VERSION ([0-9]+\.[0-9]+\.[0-9]+).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "test_packages: no version in CMakeLists.txt" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/tolmreports-packages-XXXXXX")
installed=0
cleanup() {
  if [ "$installed" = 1 ]; then dpkg -r tolmreports >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
SUDO=""
[ "$(id -u)" = 0 ] || SUDO=sudo

fail() {
  echo "test_packages: FAILED: $*" >&2
  exit 1
}
checks_passed=0
pass() {
  echo "ok: $*"
  checks_passed=$((checks_passed + 1))
}
# Checks that $1 is a PDF of the library's version.
check_pdf() {
  [ -s "$1" ] || fail "$1 was not written"
  local producer
  producer=$(pdfinfo "$1" | sed -nE 's/^Producer: +//p')
  [ "$producer" = "tolmreports $version" ] || fail "$1: producer '$producer', expected 'tolmreports $version'"
}

# --- The Debian package -----------------------------------------------------------------------
start=$SECONDS
[ -f build/CMakeCache.txt ] || scripts/setup.sh
cmake --build build --target package -j"$(nproc)" >"$work/cpack-deb.log" || { cat "$work/cpack-deb.log"; fail "cpack (DEB)"; }
deb=build/tolmreports_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "$deb was not made"
echo "$deb: $(stat -c %s "$deb") bytes"
lintian_status=0
lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1 || lintian_status=$?
grep -v 'running with root privileges' "$work/lintian.log" || true
[ "$lintian_status" = 0 ] || fail "lintian reports errors in $deb"
pass "lintian: no error in $deb"

$SUDO dpkg -i "$deb" >/dev/null
installed=1
mapfile -t package_files < <(dpkg -L tolmreports)
[ "$(tolmreports --version)" = "tolmreports $version" ] || fail "tolmreports --version says '$(tolmreports --version)'"
pass "installed: $(command -v tolmreports) says tolmreports $version"
# The installed command runs every report on the installed examples, through the library it
# finds by its SONAME.
(cd "$work" && tolmreports demo --output "$work/demo" >"$work/demo.log") || { cat "$work/demo.log"; fail "tolmreports demo"; }
pdfs=$(find "$work/demo" -name '*.pdf' | wc -l)
[ "$pdfs" = 7 ] || fail "tolmreports demo wrote $pdfs PDFs, not 7"
pass "installed: tolmreports demo wrote the 7 reports"

# The host program, outside the tree: its sources copied away from the repository.
cp -r tests/install "$work/host-src"
cmake -S "$work/host-src" -B "$work/with-cmake" -DCMAKE_BUILD_TYPE=Release >"$work/host-cmake.log" &&
  cmake --build "$work/with-cmake" >>"$work/host-cmake.log" || { cat "$work/host-cmake.log"; fail "the host with find_package"; }
# shellcheck disable=SC2046  # pkg-config's flags are words
g++ -std=c++17 -O1 -o "$work/with-pkg-config" "$work/host-src/print_recibo.cc" $(pkg-config --cflags --libs tolmreports) ||
  fail "the host with pkg-config"
for host in "$work/with-cmake/print_recibo" "$work/with-pkg-config"; do
  ldd "$host" | grep -qE "libtolmreports\.so\.${version%%.*} => (/usr)?/lib/" || fail "$host does not load the installed library"
  folder="$work/recibo-$(basename "$host")"
  cp -r examples/recibo "$folder"
  TOLMREPORTS_FOLDER="$folder" TOLMREPORTS_OUTPUT="$folder-output" "$host" || fail "$host"
  check_pdf "$folder-output/PrintRecibo-1.pdf"
  [ ! -e "$folder/report.json" ] || fail "$host: report.json was not consumed"
  pass "$(basename "$host"): PrintRecibo wrote $folder-output/PrintRecibo-1.pdf"
done

$SUDO dpkg -r tolmreports >/dev/null
installed=0
for f in "${package_files[@]}"; do
  if [ -e "$f" ] || [ -L "$f" ]; then
    [ -d "$f" ] && [ ! -L "$f" ] && continue  # system folders (/usr/lib, ...) stay
    fail "dpkg -r left $f"
  fi
done
[ ! -e /usr/share/tolmreports ] || fail "dpkg -r left /usr/share/tolmreports"
pass "dpkg -r removed the package's ${#package_files[@]} paths"
echo "Debian package checked in $((SECONDS - start)) s"

# --- The Windows .zip -----------------------------------------------------------------------
start=$SECONDS
if [ ! -f build-win32/CMakeCache.txt ]; then
  scripts/setup_windows.sh
  cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
fi
cmake --build build-win32 --target package -j"$(nproc)" >"$work/cpack-zip.log" || { cat "$work/cpack-zip.log"; fail "cpack (ZIP)"; }
zip=build-win32/tolmreports-${version}-win32.zip
[ -f "$zip" ] || fail "$zip was not made"
echo "$zip: $(stat -c %s "$zip") bytes"
unzip -q "$zip" -d "$work/zip"
package="$work/zip/tolmreports-${version}-win32"
for f in tolmreports.dll tolmreports.h VERSION.txt CHANGELOG.md HOST-GUIDE.md examples/recibo/report.json; do
  [ -f "$package/$f" ] || fail "$zip holds no $f"
done
[ "$(cat "$package/VERSION.txt")" = "tolmreports $version" ] || fail "VERSION.txt says '$(cat "$package/VERSION.txt")'"
grep -q "^## \[$version\]" "$package/CHANGELOG.md" || fail "CHANGELOG.md has no entry for $version"
pass "$zip holds the DLL, the header, VERSION.txt, CHANGELOG.md, HOST-GUIDE.md and the examples"

# The host's folder: its program, the DLL from the .zip and an example's exchange files.
host="$work/host"
cp -r "$package/examples/recibo" "$host"
cp "$package/tolmreports.dll" "$host/"
cp build-win32/tolmreports_test_host.exe "$host/host.exe"
i686-w64-mingw32-g++-posix -std=c++17 -O1 -municode -static -o "$work/dll_version.exe" \
  tests/install/windows/dll_version.cc -lversion || fail "building dll_version.exe"

# shellcheck source=../wine_prefix.sh
source scripts/wine_prefix.sh
trap 'tolmreports_wine_cleanup; cleanup' EXIT
mkdir -p "$work/output"
outcome=$(TOLMREPORTS_OUTPUT="$(winepath -w "$work/output")" wine "$host/host.exe" call PrintRecibo | head -1 | tr -d '\r')
[ "$outcome" = returned ] || fail "PrintRecibo through the .zip's DLL under Wine: $outcome"
check_pdf "$work/output/PrintRecibo-1.pdf"
pass "the .zip's DLL under Wine: PrintRecibo wrote PrintRecibo-1.pdf"

wine "$work/dll_version.exe" "$(winepath -w "$host/tolmreports.dll")" | tr -d '\r' >"$work/version.txt" ||
  { cat "$work/version.txt"; fail "the DLL has no version resource"; }
sed 's/^/  /' "$work/version.txt"
expect() {
  grep -qxF "$1" "$work/version.txt" || fail "the DLL's version resource lacks '$1'"
}
expect "FileVersion $version.0"
expect "ProductVersion $version.0"
expect "Translation 0416 04b0"
expect "String FileVersion $version"
expect "String ProductVersion $version"
expect "String ProductName tolmreports"
expect "String OriginalFilename tolmreports.dll"
for item in CompanyName FileDescription LegalCopyright; do
  grep -qE "^String $item .+" "$work/version.txt" || fail "the DLL's version resource has no $item"
done
pass "the DLL's version resource says $version, pt-BR"
echo "Windows .zip checked in $((SECONDS - start)) s"
echo "$checks_passed passed, 0 failed"
