#!/usr/bin/env bash
# Installs the Debian packages of the named lists that are not installed yet:
#   scripts/install-deps.sh run        what building and running the program needs
#                                      (scripts/debian-packages-run.txt)
#   scripts/install-deps.sh run test   that and what the tests add
#                                      (scripts/debian-packages-test.txt)
# apt-get runs only when something is missing; sudo is used when not root.
#
# Some packages are there only for the test peers that tests start themselves inside
# network namespaces (nginx, samba's nmbd, avahi-daemon). Installing them must not leave
# system services running on the machine: no service starts during the install, and the
# ones that were newly installed are disabled afterwards where systemd manages them.
set -euo pipefail
[ $# -gt 0 ] || set -- run test
lists=()
for name in "$@"; do
  list="$(dirname "$0")/debian-packages-$name.txt"
  [ -f "$list" ] || { echo "install-deps.sh: no package list $list" >&2; exit 2; }
  lists+=("$list")
done
peer_services=(nginx smbd nmbd samba-ad-dc avahi-daemon)

# A name that an installed package provides counts as installed: a Node.js build that
# bundles npm provides npm and conflicts with Debian's own.
provided=" $(dpkg-query -W -f='${db:Status-Abbrev}|${Provides}\n' 2>/dev/null |
  awk -F'|' '$1 ~ /^ii/ { print $2 }' | tr ',' '\n' | sed 's/([^)]*)//g; s/^ *//; s/ *$//' |
  tr '\n' ' ') "

missing=()
while read -r pkg; do
  pkg="${pkg%%#*}"; pkg="${pkg//[[:space:]]/}"
  [ -n "$pkg" ] || continue
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] && continue
  [[ "$provided" == *" $pkg "* ]] && continue
  [[ " ${missing[*]} " == *" $pkg "* ]] || missing+=("$pkg")
done < <(cat "${lists[@]}")
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing missing Debian packages: ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "install-deps.sh: these packages are missing and sudo is not installed; as root, run" >&2
    echo "  apt-get install ${missing[*]}" >&2
    echo "or run this script again as root: su -c '$0 $*'" >&2
    exit 1
  fi
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive

# Services whose unit files exist before the install are the user's own business.
new_services=()
for s in "${peer_services[@]}"; do
  systemctl cat "$s.service" >/dev/null 2>&1 || new_services+=("$s")
done

policy=/usr/sbin/policy-rc.d
own_policy=false
if [ ! -e "$policy" ]; then
  printf '#!/bin/sh\n# Written by Quenvail'"'"'s install-deps.sh for the length of one install.\nexit 101\n' |
    "${sudo[@]}" tee "$policy" >/dev/null
  "${sudo[@]}" chmod 755 "$policy"
  own_policy=true
fi
cleanup() { if $own_policy; then "${sudo[@]}" rm -f "$policy"; fi; }
trap cleanup EXIT

"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"

if [ -d /run/systemd/system ]; then
  for s in "${new_services[@]}"; do
    if systemctl cat "$s.service" >/dev/null 2>&1; then
      "${sudo[@]}" systemctl disable --now "$s.service" >/dev/null 2>&1 || true
    fi
  done
fi
