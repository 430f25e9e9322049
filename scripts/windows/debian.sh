# SPDX-License-Identifier: GPL-3.0-or-later
# What the Windows scripts take from Debian (sourced by them):
#   debian_packages PKG...   installs those of the packages that are missing
#   debian_sources           a deb-src entry of our own for Debian's archive, for apt-get source
#   debian_source PKG GLOB   unpacks Debian's source of PKG (PKG=VERSION for a version) in the
#                            working folder, unless a folder matching GLOB is there already
# Both say what they do on standard error and do nothing when all is there already.
debian_sudo=""
[ "$(id -u)" -ne 0 ] && debian_sudo="sudo"

debian_packages() {
  local p missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
      missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}" >&2
  # sudo does not pass the environment on; env inside it does.
  $debian_sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq >&2
  $debian_sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
    --no-install-recommends "${missing[@]}" >&2
}

debian_sources() {
  local list=/etc/apt/sources.list.d/vfd-deb-src.sources
  [ -f "$list" ] && return 0
  echo "Adding a deb-src entry for Debian's archive: $list" >&2
  $debian_sudo tee "$list" >/dev/null <<'SOURCES'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
  $debian_sudo apt-get update -qq >&2
}

debian_source() {
  local folder
  # The glob unquoted, so that it expands; a pattern that matches nothing stays as it is and is
  # no folder.
  for folder in $2; do [ -d "$folder" ] && return 0; done
  echo "Fetching Debian's $1 source" >&2
  apt-get source -qq "$1" 2>&1 | tail -1 >&2
  for folder in $2; do [ -d "$folder" ] && return 0; done
  echo "Debian's $1 source did not arrive" >&2
  return 1
}
