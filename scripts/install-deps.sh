#!/usr/bin/env bash
# Installs the Debian packages of scripts/debian-packages.txt that are not installed yet.
# apt-get runs only when something is missing; sudo is used when not root.
#
# Some packages are there only for the test peers that tests start themselves inside
# network namespaces (nginx, samba's nmbd, avahi-daemon). Installing them must not leave
# system services running on the machine: no service starts during the install, and the
# ones that were newly installed are disabled afterwards where systemd manages them.
set -euo pipefail
list="$(dirname "$0")/debian-packages.txt"
peer_services=(nginx smbd nmbd samba-ad-dc avahi-daemon)

missing=()
while read -r pkg; do
  pkg="${pkg%%#*}"; pkg="${pkg//[[:space:]]/}"
  [ -n "$pkg" ] || continue
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$pkg")
done < "$list"
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing missing Debian packages: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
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
