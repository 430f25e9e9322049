#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds what a Windows station needs to reach the line database over TLS, with Debian's
# mingw-w64: OpenSSL from Debian's openssl source, libpq from Debian's postgresql-15 source (the
# client library only), and Qt's PostgreSQL driver from the qtbase source that qt.sh built Qt from,
# against that Qt and that libpq.
#
# The result goes into a folder of its own beside Qt's in the same cache, named by the options and
# the Qt it belongs to, so Qt's own cache stays as it was and a second run takes no time. Prints
# the folder on standard output; everything else goes to standard error.
#
#   scripts/windows/pq.sh            build when missing, print the prefix
#   VFD_CACHE=/path scripts/windows/pq.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
cache=${VFD_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vfd-tools}
jobs=${VFD_JOBS:-2}
qt=$("$root/scripts/windows/qt.sh")

log() { echo "pq.sh: $*" >&2; }
exec 3>&1 1>&2 # build output goes to standard error; only the prefix to standard output

# Only the libraries (build_libs below): no command-line program, tests or legacy ciphers.
openssl_options=(mingw64 shared no-tests no-legacy)
# The client library needs none of the server's optional parts.
pg_options=(--with-ssl=openssl --without-readline --without-zlib --without-icu --without-llvm
  --without-ldap --without-gssapi --disable-nls)

# The key: the options and the Qt the driver is built for. The versions of the sources, whatever
# Debian's archive served when the folder was made, are written into it (sources.txt).
key=$( (basename "$qt"; printf '%s\n' "${openssl_options[@]}" "${pg_options[@]}") |
  sha256sum | cut -c1-12)
prefix=$cache/pq-mingw64-$key
if [ -f "$prefix/.complete" ]; then
  echo "$prefix" >&3
  exit 0
fi

# What the build needs, from Debian's packages (a Qt cache made elsewhere may come without them).
. "$root/scripts/windows/debian.sh"
debian_sources
debian_packages g++-mingw-w64-x86-64-posix make perl dpkg-dev xz-utils bzip2 ninja-build cmake \
  qt6-base-dev qt6-base-dev-tools

src=$cache/src
mkdir -p "$src"
cd "$src"
debian_source openssl 'openssl-3.*/'
# The driver's source is qtbase's, of the same version as the Qt it is built for.
debian_source qt6-base=6.4.2+dfsg-10 'qt6-base-6.4.2+dfsg/'
debian_source postgresql-15 'postgresql-15-15.*/'
openssl_src=$src/$(compgen -G 'openssl-3.*/' | sort -V | tail -1)
pg_src=$src/$(compgen -G 'postgresql-15-15.*/' | sort -V | tail -1)
openssl_src=${openssl_src%/}
pg_src=${pg_src%/}

work=$cache/build-pq-$key
rm -rf "$work" "$prefix"
mkdir -p "$work"/{openssl,postgresql} "$prefix"
SECONDS=0

log "building $(basename "$openssl_src") for Windows"
(cd "$work/openssl" &&
  "$openssl_src/Configure" "${openssl_options[@]}" --cross-compile-prefix=x86_64-w64-mingw32- \
    CC=gcc-posix --prefix="$prefix" --libdir=lib >"$work/openssl.log" 2>&1 &&
  make -j "$jobs" build_libs >>"$work/openssl.log" 2>&1 &&
  make install_dev >>"$work/openssl.log" 2>&1) ||
  { tail -40 "$work/openssl.log"; exit 1; }
# Only the DLLs' import libraries stay, so nothing links OpenSSL in statically by mistake.
rm -f "$prefix/lib/libcrypto.a" "$prefix/lib/libssl.a"

log "building libpq from $(basename "$pg_src") for Windows (OpenSSL took $((SECONDS / 60)) min)"
(cd "$work/postgresql" &&
  "$pg_src/configure" --host=x86_64-w64-mingw32 CC=x86_64-w64-mingw32-gcc-posix \
    --prefix="$prefix" "${pg_options[@]}" \
    --with-includes="$prefix/include" --with-libraries="$prefix/lib" >"$work/postgresql.log" 2>&1 &&
  make -C src/include -j "$jobs" >>"$work/postgresql.log" 2>&1 &&
  make -C src/common -j "$jobs" >>"$work/postgresql.log" 2>&1 &&
  make -C src/port -j "$jobs" >>"$work/postgresql.log" 2>&1 &&
  make -C src/interfaces/libpq -j "$jobs" >>"$work/postgresql.log" 2>&1 &&
  make -C src/include install >>"$work/postgresql.log" 2>&1 &&
  make -C src/interfaces/libpq install >>"$work/postgresql.log" 2>&1) ||
  { tail -40 "$work/postgresql.log"; exit 1; }

log "building Qt's PostgreSQL driver (libpq took until $((SECONDS / 60)) min)"
# The driver folder of qtbase builds on its own against an installed Qt. It installs into this
# prefix, not Qt's, so the Qt cache is never changed after it was made.
qtbase_src=$src/qt6-base-6.4.2+dfsg
"$qt/bin/qt-cmake" -S "$qtbase_src/src/plugins/sqldrivers" -B "$work/sqldrivers" -G Ninja \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DFEATURE_sql_psql=ON -DFEATURE_sql_sqlite=OFF -DFEATURE_sql_odbc=OFF -DFEATURE_sql_mysql=OFF \
  -DFEATURE_sql_oci=OFF -DFEATURE_sql_db2=OFF -DFEATURE_sql_ibase=OFF \
  -DPostgreSQL_INCLUDE_DIR="$prefix/include" \
  -DPostgreSQL_TYPE_INCLUDE_DIR="$prefix/include" \
  -DPostgreSQL_LIBRARY="$prefix/lib/libpq.a" >"$work/sqldrivers.log" 2>&1 ||
  { tail -40 "$work/sqldrivers.log"; exit 1; }
cmake --build "$work/sqldrivers" -j "$jobs" >>"$work/sqldrivers.log" 2>&1 ||
  { tail -40 "$work/sqldrivers.log"; exit 1; }
cmake --install "$work/sqldrivers" >/dev/null
[ -f "$prefix/plugins/sqldrivers/qsqlpsql.dll" ] ||
  { log "Qt's PostgreSQL driver was not made"; tail -40 "$work/sqldrivers.log"; exit 1; }

rm -rf "$work"
printf '%s\n' "$(basename "$openssl_src")" "$(basename "$pg_src")" >"$prefix/sources.txt"
touch "$prefix/.complete"
log "OpenSSL, libpq and Qt's PostgreSQL driver for Windows are in $prefix ($((SECONDS / 60)) min)"
echo "$prefix" >&3
