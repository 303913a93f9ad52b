#!/usr/bin/env bash
# The Debian package: script/package builds it; its files, fields and units are
# right; it installs, upgrades (keeping a change to the working folder), is
# removed and purged in a throw-away root (dpkg --root with chrootless
# maintainer scripts, which honour DPKG_ROOT); the engine installed there serves
# a page over FastCGI; the logrotate file rotates a log and signals the engine;
# the nginx snippet passes nginx -t.
#
# Usage: tests/package/package_test.sh [OUTDIR]   (default: a temporary folder)
# A step whose tool is missing on this machine says "skipped" and why.
set -euo pipefail
cd "$(dirname "$0")/../.."
repo=$PWD

tmp=$(mktemp -d)
engine_pid=
cleanup() {
  if [ -n "$engine_pid" ]; then kill "$engine_pid" 2>/dev/null || true; wait "$engine_pid" 2>/dev/null || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT
out=${1:-$tmp/out}

fail() {
  echo "package test: FAILED: $*" >&2
  exit 1
}
step() { echo "-- $*"; }
skip() { echo "-- skipped: $*"; }
need() { command -v "$1" >/dev/null 2>&1; }

need dpkg-deb || { skip "the package (dpkg-deb is missing; script/setup installs dpkg-dev)"; exit 0; }

step "script/package builds the .deb"
deb=$(script/package "$out" | tail -n1)
version=$(build/vantix --version | awk '{ print $2 }')
[ -f "$deb" ] || fail "script/package printed $deb, which does not exist"
new_deb=$(VANTIX_PACKAGE_VERSION="$version+upgrade" script/package "$tmp/upgrade" | tail -n1)

step "dpkg-deb --contents lists the files"
contents=$(dpkg-deb --contents "$deb" | awk '{ print $1, $2, substr($0, index($0, "./")) }')
for entry in \
  "-rwxr-xr-x root/root ./usr/sbin/vantix" \
  "-rwxr-xr-x root/root ./usr/sbin/vantix_passwd" \
  "-rw-r--r-- root/root ./usr/share/vantix/ErrorMessages.db" \
  "-rw-r--r-- root/root ./usr/share/vantix/Browser Info.txt" \
  "-rw-r--r-- root/root ./usr/share/vantix/vantix.ini" \
  "-rw-r--r-- root/root ./lib/systemd/system/vantix.service" \
  "-rw-r--r-- root/root ./lib/systemd/system/vantix.socket" \
  "-rw-r--r-- root/root ./etc/nginx/snippets/vantix.conf" \
  "-rw-r--r-- root/root ./etc/logrotate.d/vantix"; do
  grep -qxF -- "$entry" <<<"$contents" || fail "dpkg-deb --contents has no \"$entry\":
$contents"
done
for file in "$repo"/data/*; do
  grep -qF "./usr/share/vantix/$(basename "$file")" <<<"$contents" ||
    fail "data/$(basename "$file") is not in /usr/share/vantix"
done

step "dpkg-deb --info fields"
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = vantix ] || fail "Package is $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version is $(field Version), the engine says $version"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture is $(field Architecture)"
for dep in 'libc6 (>=' libfcgi0ldbl libssl3 libsystemd0 libxml2 libxslt1.1 libxerces-c3.2 passwd; do
  grep -qF "$dep" <<<"$(field Depends)" || fail "Depends lacks $dep: $(field Depends)"
done
info=$(dpkg-deb --info "$deb")
for part in postinst prerm postrm conffiles md5sums; do
  grep -qE "^ +[0-9]+ bytes, +[0-9]+ lines .* $part( |$)" <<<"$info" || fail "the control archive has no $part:
$info"
done
[ "$(dpkg-deb --ctrl-tarfile "$deb" | tar -xOf - ./conffiles)" = $'/etc/nginx/snippets/vantix.conf\n/etc/logrotate.d/vantix' ] ||
  fail "conffiles are not the nginx snippet and the logrotate file"

step "the maintainer scripts are valid sh"
for script in postinst prerm postrm; do
  sh -n "$repo/packaging/$script" || fail "$script has a syntax error"
done

if [ "$(id -u)" != 0 ]; then
  skip "install, upgrade and purge in a throw-away root, and the units (need root: useradd cannot write a foreign root's account files otherwise)"
  echo "package test: passed (partly skipped)"
  exit 0
fi

root=$tmp/root
dpkg_root() {
  dpkg --root="$root" --force-script-chrootless --force-depends --log=/dev/null "$@" >"$tmp/dpkg.log" 2>&1 ||
    fail "dpkg $*: $(cat "$tmp/dpkg.log")"
}
# A minimal system: an empty package database and the account files.
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/etc" "$root/run" "$root/srv/www"
touch "$root/var/lib/dpkg/status"
printf 'root:x:0:0:root:/root:/bin/sh\n' >"$root/etc/passwd"
printf 'root:x:0:\nwww-data:x:33:\n' >"$root/etc/group"
printf 'root:*:19000:0:99999:7:::\n' >"$root/etc/shadow"
printf 'root:*::\nwww-data:*::\n' >"$root/etc/gshadow"
work=$root/var/lib/vantix

step "install into a throw-away root"
dpkg_root -i "$deb"
account=$(grep '^vantix:' "$root/etc/passwd") || fail "no vantix account in /etc/passwd"
IFS=: read -r _ _ uid gid _ home shell <<<"$account"
[ "$uid" -lt 1000 ] && [ "$home" = /var/lib/vantix ] && [ "$shell" = /usr/sbin/nologin ] ||
  fail "the account is not a system account without a login: $account"
grep -q '^vantix:!' "$root/etc/shadow" || fail "the account's password is not locked: $(grep '^vantix:' "$root/etc/shadow")"
[ "$(stat -c '%u:%g %a' "$work")" = "$uid:$gid 750" ] || fail "working folder: $(stat -c '%u:%g %a' "$work")"
for file in "$repo"/data/* "$repo/packaging/vantix.ini"; do
  name=$(basename "$file")
  cmp -s "$file" "$work/$name" || fail "the working folder was not seeded with $name"
  [ "$(stat -c '%u' "$work/$name")" = "$uid" ] || fail "$name in the working folder is not the account's"
done
grep -qP '^UnixUser\tvantix\r?$' "$work/vantix.ini" || fail "the seeded preferences do not name the vantix account"
for link in sockets.target.wants/vantix.socket multi-user.target.wants/vantix.service; do
  [ -L "$root/etc/systemd/system/$link" ] || fail "the units are not enabled: no /etc/systemd/system/$link"
done

if need systemd-analyze; then
  step "systemd-analyze verify accepts the units"
  # Its root needs the system's own units and the commands the units name.
  verify=$tmp/verify
  mkdir -p "$verify/lib/systemd" "$verify/bin" "$verify/usr/sbin" "$verify/etc"
  cp -a /lib/systemd/system "$verify/lib/systemd/"
  cp "$root"/lib/systemd/system/vantix.* "$verify/lib/systemd/system/"
  cp "$root/usr/sbin/vantix" "$verify/usr/sbin/"
  cp "$(type -P kill)" "$verify/bin/kill"
  cp "$root/etc/passwd" "$root/etc/group" "$verify/etc/"
  # It reports unknown keys and bad values but still exits 0: any output fails.
  report=$(cd "$tmp" && systemd-analyze verify --root="$verify" vantix.socket vantix.service 2>&1) ||
    fail "systemd-analyze verify: $report"
  [ -z "$report" ] || fail "systemd-analyze verify: $report"
else
  skip "systemd-analyze verify (systemd-analyze is missing; script/setup installs systemd)"
fi

# The engine runs as whoever runs the test: a change to the working folder
# that the upgrade must keep.
printf 'Preference\tValue\nUnixUser\t%s\n' "$(id -un)" >"$work/vantix.ini"
printf '<!-- HAS_VANTIX_TAGS -->\n<p>[math]6*7[/math]</p>\n' >"$root/srv/www/index.html"

# The engine is started the way the units start it: ExecStart of vantix.service
# (with this root's paths) on the socket of vantix.socket, handed over by
# socket activation when the first request comes; where systemd's tool for
# that is missing, with --listen.
service=$root/lib/systemd/system/vantix.service
socket=$root$(sed -n 's/^ListenStream=//p' "$root/lib/systemd/system/vantix.socket")
start_engine() {
  local -a command
  read -r -a command <<<"$(sed -n 's/^ExecStart=//p' "$service")"
  for i in "${!command[@]}"; do
    [[ ${command[$i]} == /* ]] && command[$i]=$root${command[$i]}
  done
  mkdir -p "$(dirname "$socket")"
  if need systemd-socket-activate; then
    systemd-socket-activate -l "$socket" "${command[@]}" >"$tmp/engine.log" 2>&1 &
  else
    [ -n "${said_no_activation:-}" ] ||
      skip "socket activation (systemd-socket-activate is missing): the engine opens its socket with --listen"
    said_no_activation=1
    "${command[@]}" --listen "unix:$socket" --socket-mode 0600 >"$tmp/engine.log" 2>&1 &
  fi
  engine_pid=$!
  for _ in $(seq 50); do
    [ -S "$socket" ] && return 0
    kill -0 "$engine_pid" 2>/dev/null || fail "the installed engine did not start: $(cat "$tmp/engine.log")"
    sleep 0.1
  done
  fail "the installed engine opened no socket: $(cat "$tmp/engine.log")"
}
stop_engine() {
  kill "$engine_pid"
  wait "$engine_pid" || fail "the engine did not stop cleanly on SIGTERM: $(cat "$tmp/engine.log")"
  engine_pid=
  rm -f "$socket"
}
serve_page() {
  local page
  page=$(env -i REQUEST_METHOD=GET SCRIPT_FILENAME="$root/srv/www/index.html" REQUEST_URI=/index.html \
    DOCUMENT_ROOT="$root/srv/www" REMOTE_ADDR=127.0.0.1 SERVER_PROTOCOL=HTTP/1.1 \
    cgi-fcgi -bind -connect "$socket") || fail "no answer over FastCGI: $page $(cat "$tmp/engine.log")"
  grep -q 'Status: *200' <<<"$page" && grep -q '<p>42</p>' <<<"$page" ||
    fail "the page was not served: $page $(cat "$tmp/engine.log")"
}

if need cgi-fcgi; then
  step "the installed engine serves a page over FastCGI"
  start_engine
  serve_page

  if need logrotate; then
    step "the logrotate file rotates the error log and signals the engine"
    echo "an entry" >"$work/ErrorLog.txt"
    # The same file with this root's paths, this account and the test engine's pid.
    sed -e "s|/var/lib/vantix|$work|g" -e "s/su vantix vantix/su root root/" \
      -e "s|systemctl kill .*vantix.service|kill -USR1 $engine_pid \&\& touch $tmp/signalled|" \
      "$root/etc/logrotate.d/vantix" >"$tmp/logrotate.conf"
    logrotate -f -s "$tmp/logrotate.state" "$tmp/logrotate.conf" 2>"$tmp/logrotate.log" ||
      fail "logrotate: $(cat "$tmp/logrotate.log")"
    [ -f "$work/ErrorLog.txt.1" ] && [ ! -e "$work/ErrorLog.txt" ] ||
      fail "the error log was not rotated: $(ls "$work")"
    [ -f "$tmp/signalled" ] || fail "logrotate sent no SIGUSR1: $(cat "$tmp/logrotate.conf")"
    kill -0 "$engine_pid" 2>/dev/null || fail "the engine did not survive SIGUSR1: $(cat "$tmp/engine.log")"
    serve_page
  else
    skip "logrotate (logrotate is missing; script/setup installs it)"
  fi
  stop_engine
else
  skip "serving a page from the installed engine (cgi-fcgi is missing; script/setup installs libfcgi-bin)"
fi

step "upgrade keeps the working folder's changes"
rm "$work/xml.xsd"  # a file the package ships that the folder lost comes back
dpkg_root -i "$new_deb"
# The engine writes its preferences back with CR line ends.
tr '\r' '\n' <"$work/vantix.ini" | grep -qxP "UnixUser\t$(id -un)" || fail "the upgrade overwrote vantix.ini: $(cat "$work/vantix.ini")"
cmp -s "$repo/data/xml.xsd" "$work/xml.xsd" || fail "the upgrade did not restore a missing installation file"
[ "$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Version}' vantix)" = "$version+upgrade" ] ||
  fail "the upgrade did not install the new version"
if need cgi-fcgi; then
  start_engine
  serve_page
  stop_engine
fi

step "remove keeps the working folder and the account"
dpkg_root -r vantix
[ ! -e "$root/usr/sbin/vantix" ] || fail "remove left the binary"
[ -f "$work/vantix.ini" ] || fail "remove deleted the working folder"
grep -q '^vantix:' "$root/etc/passwd" || fail "remove deleted the account"
[ -f "$root/etc/logrotate.d/vantix" ] || fail "remove deleted a conffile"

step "purge deletes the working folder, the account and the units' links"
dpkg_root -P vantix
[ ! -e "$work" ] || fail "purge left the working folder"
! grep -q '^vantix:' "$root/etc/passwd" "$root/etc/group" "$root/etc/shadow" || fail "purge left the account"
[ ! -e "$root/etc/logrotate.d/vantix" ] && [ ! -e "$root/etc/nginx/snippets/vantix.conf" ] || fail "purge left a conffile"
leftover=$(find "$root/etc/systemd" \( -type l -o -type f \) 2>/dev/null | grep vantix || true)
[ -z "$leftover" ] || fail "purge left unit links: $leftover"

if need nginx; then
  step "nginx -t accepts a server that includes the snippet"
  mkdir -p "$tmp/nginx"
  cp /etc/nginx/fastcgi_params "$tmp/nginx/"
  cp "$repo/packaging/nginx-snippet.conf" "$tmp/nginx/vantix.conf"
  cat >"$tmp/nginx/nginx.conf" <<EOF
pid $tmp/nginx/nginx.pid;
error_log $tmp/nginx/error.log;
events {}
http {
  access_log off;
  client_body_temp_path $tmp/nginx;
  proxy_temp_path $tmp/nginx;
  fastcgi_temp_path $tmp/nginx;
  uwsgi_temp_path $tmp/nginx;
  scgi_temp_path $tmp/nginx;
  server {
    listen 127.0.0.1:8080;
    root $root/srv/www;
    include vantix.conf;
  }
}
EOF
  nginx -t -q -p "$tmp/nginx" -c "$tmp/nginx/nginx.conf" >"$tmp/nginx.log" 2>&1 ||
    fail "nginx -t: $(cat "$tmp/nginx.log")"
else
  skip "nginx -t (nginx is missing; script/setup installs it)"
fi

echo "package test: passed"
