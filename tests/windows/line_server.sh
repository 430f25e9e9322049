# SPDX-License-Identifier: GPL-3.0-or-later
# A line database for a test script (sourced): a PostgreSQL server of its own in a scratch folder,
# with password checks and TLS on, and a certificate for "localhost" (and no other name) signed by
# an authority the script makes.
#
#   . tests/windows/line_server.sh
#   line_server_start FOLDER    (the server's user must be able to enter it) sets line_port and line_ca (the authority's certificate)
#   line_sql "SQL"              runs SQL as the server's administrator, prints the rows
#   line_server_stop
#
# initdb refuses to run as root, so under root the server runs as the user "postgres" that
# Debian's postgresql package makes.
line_bin=/usr/lib/postgresql/15/bin
line_admin=vfd_line
line_password=s3cret-Line-pw

line_as_server() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

line_server_start() {
  line_dir=$1
  [ -x "$line_bin/initdb" ] || {
    echo "no $line_bin/initdb: install Debian's postgresql (scripts/setup.sh)"
    return 1
  }
  mkdir -p "$line_dir/data" "$line_dir/run"
  chmod 755 "$line_dir"
  printf '%s' "$line_password" >"$line_dir/pw"
  (
    cd "$line_dir" &&
      openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
        -subj "/CN=vfd test line authority" -keyout ca.key -out ca.crt &&
      openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj /CN=localhost \
        -keyout server.key -out server.csr &&
      echo "subjectAltName=DNS:localhost" >server.ext &&
      openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -days 2 \
        -extfile server.ext -out server.crt
  ) >"$line_dir/openssl.log" 2>&1 || {
    echo "the test certificates could not be made:"
    cat "$line_dir/openssl.log"
    return 1
  }
  chmod 700 "$line_dir/data" "$line_dir/run"
  chmod 600 "$line_dir/server.key" "$line_dir/pw"
  if [ "$(id -u)" -eq 0 ]; then
    chown postgres: "$line_dir/data" "$line_dir/run" "$line_dir/pw" "$line_dir/server.key" \
      "$line_dir/server.crt"
  fi
  # A port nothing answers on.
  line_port=$((20000 + RANDOM % 20000))
  while (exec 3<>"/dev/tcp/127.0.0.1/$line_port") 2>/dev/null; do
    line_port=$((20000 + RANDOM % 20000))
  done
  line_ca=$line_dir/ca.crt
  (cd "$line_dir" &&
    line_as_server "$line_bin/initdb" -D "$line_dir/data" -U "$line_admin" \
      --auth=scram-sha-256 --pwfile="$line_dir/pw" -E UTF8 --no-sync --no-instructions &&
    line_as_server "$line_bin/pg_ctl" -D "$line_dir/data" -l "$line_dir/run/server.log" -w \
      -t 30 -o "-p $line_port -k $line_dir/run -c listen_addresses=127.0.0.1 -c fsync=off \
-c ssl=on -c ssl_cert_file=$line_dir/server.crt -c ssl_key_file=$line_dir/server.key" start) \
    >"$line_dir/start.log" 2>&1 || {
    echo "the line database did not start:"
    cat "$line_dir/start.log" "$line_dir/run/server.log" 2>/dev/null
    return 1
  }
}

line_sql() {
  PGPASSWORD=$line_password "$line_bin/psql" -X -q -At -v ON_ERROR_STOP=1 -h "$line_dir/run" \
    -p "$line_port" -U "$line_admin" -d postgres -c "$1"
}

line_server_stop() {
  [ -n "${line_dir:-}" ] && [ -f "$line_dir/data/postmaster.pid" ] &&
    (cd "$line_dir" && line_as_server "$line_bin/pg_ctl" -D "$line_dir/data" -m immediate -w stop) \
      >/dev/null 2>&1
  return 0
}
