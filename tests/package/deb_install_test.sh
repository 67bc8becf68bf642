#!/usr/bin/env bash
# Makes the .deb from the build, unpacks it into a scratch root as dpkg would install it, and runs
# the installed program on a copy of the sample database as the caller does.
# Usage: deb_install_test.sh BUILD-DIR SOURCE-DIR EXPECT-STATIC(ON|OFF)
set -euo pipefail
build=$1 source=$2 expect_static=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" >/dev/null
deb=$(echo "$scratch"/out/vorlix_*.deb)
[ -f "$deb" ] || { echo "no vorlix .deb made"; ls -R "$scratch/out"; exit 1; }
# (Not grep -q in a pipe: it stops reading early, and pipefail then fails on dpkg-deb's SIGPIPE.)
[ "$(dpkg-deb --field "$deb" Package)" = vorlix ] || { echo "wrong package name"; exit 1; }

dpkg -x "$deb" "$scratch/root"
# The installed program NAME's path; it must be there, and static when a static build is expected,
# unless it is named `dynamic` (a program on a shared library Debian ships).
installed() {
  local path=$scratch/root/usr/bin/$1
  [ -x "$path" ] || { echo "the package holds no usr/bin/$1"; return 1; }
  if [ "$expect_static" = ON ] && [ "${2:-}" != dynamic ] &&
    LC_ALL=C readelf -l "$path" | grep -q INTERP; then
    echo "the installed $1 needs the dynamic loader"
    return 1
  fi
  echo "$path"
}
program=$(installed vorlix) || { echo "$program"; exit 1; }

cp -R "$source/examples/db" "$scratch/"
work=$scratch/db/data/work
mkdir -p "$work"
status=0
"$program" "$work" 123456 T1 </dev/null >"$scratch/err" 2>&1 || status=$?
[ "$status" -eq 0 ] && [ ! -s "$scratch/err" ] || { echo "exit $status:"; cat "$scratch/err"; exit 1; }

expected=$'T1\r\nFound merchandise code: 1203456\r\nTeak Garden Bench             \r\nPrice: 349.00  (IN STOCK)\r\nSSR_pic=images\\ssr\\1234\\TB-7.png\x1a'
if [ "$(cat -v "$work/vorlix.tmp")" != "$(printf '%s' "$expected" | cat -v)" ]; then
  echo "unexpected result file:"
  cat -v "$work/vorlix.tmp"
  exit 1
fi

checker=$(installed vorlix-check) || { echo "$checker"; exit 1; }
status=0
"$checker" "$scratch/db" >"$scratch/check" 2>&1 || status=$?
if [ "$status" -ne 0 ] || ! tail -n 1 "$scratch/check" | grep -qx '12 files: 12 ok, 0 with problems, 0 not checked'; then
  echo "vorlix-check exit $status on the sample database:"
  cat "$scratch/check"
  exit 1
fi
# vorlix-pictures decodes pictures through Debian's libvips, in a module of its own that it loads
# from the package's private library folder on its first decode: the package depends on libvips,
# the program links none of it.
pictures=$(installed vorlix-pictures dynamic) || { echo "$pictures"; exit 1; }
depends=$(dpkg-deb --field "$deb" Depends)
case $depends in
  *libvips42*) ;;
  *) echo "the package does not depend on libvips: Depends: $depends"; exit 1 ;;
esac
# In the multiarch library folder's vorlix/ where the compiler names one, else in lib/vorlix/.
module=""
for m in "$scratch"/root/usr/lib/*/vorlix/vorlix-imaging.so "$scratch"/root/usr/lib/vorlix/vorlix-imaging.so; do
  if [ -f "$m" ]; then module=$m; fi
done
[ -n "$module" ] || { echo "the package holds no vorlix-imaging.so:"; dpkg-deb -c "$deb"; exit 1; }
# (The sanitizers' build links their runtimes too.)
if LC_ALL=C readelf -d "$pictures" | grep NEEDED |
  grep -v -e libc.so -e libstdc++ -e libm.so -e libgcc_s -e libasan.so -e libubsan.so; then
  echo "the installed vorlix-pictures needs more than the C and C++ libraries"
  exit 1
fi
status=0
"$pictures" "$scratch/db" >"$scratch/pictures" 2>&1 || status=$?
if [ "$status" -ne 0 ] || ! sed -n 1p "$scratch/pictures" | grep -q ': 4 items, 1 with a picture, 3 without'; then
  echo "vorlix-pictures exit $status on the sample database:"
  cat "$scratch/pictures"
  exit 1
fi
# --verify decodes the one picture, through the installed module.
status=0
"$pictures" --verify "$scratch/db" >"$scratch/verified" 2>&1 || status=$?
if [ "$status" -ne 0 ] || ! sed -n 1p "$scratch/verified" | grep -q ', 0 whose pictures cannot be shown, '; then
  echo "vorlix-pictures --verify exit $status on the sample database:"
  cat "$scratch/verified"
  exit 1
fi
# Without its module it says so and ends with 2, as for any failure of this machine; the report
# without decoding still runs.
mv "$module" "$module.away"
status=0
"$pictures" --verify "$scratch/db" >"$scratch/unverified" 2>&1 || status=$?
if [ "$status" -ne 2 ] || ! grep -q 'not decoded here: the imaging module .* cannot be loaded' "$scratch/unverified"; then
  echo "vorlix-pictures --verify without its module: exit $status"
  cat "$scratch/unverified"
  exit 1
fi
"$pictures" --csv "$scratch/db" >/dev/null || { echo "vorlix-pictures --csv without its module failed"; exit 1; }
mv "$module.away" "$module"
# Each program with its manual page; the package's copyright file and changelog.
for p in vorlix vorlix-check vorlix-pictures; do
  [ -s "$scratch/root/usr/share/man/man1/$p.1.gz" ] || { echo "no manual page for $p"; exit 1; }
  version=$("$scratch/root/usr/bin/$p" --version)
  [ "$version" = "$p $(dpkg-deb --field "$deb" Version)" ] || { echo "$p --version: $version"; exit 1; }
done
for f in copyright changelog.gz; do
  [ -s "$scratch/root/usr/share/doc/vorlix/$f" ] || { echo "no usr/share/doc/vorlix/$f"; exit 1; }
done
echo "installed programs ran on the sample database"
