#!/usr/bin/env bash
# The services that the printing and window tests need, private to one folder, so that the
# machine's own print system and display are left alone:
#   - a CUPS scheduler (cupsd -f) with its own configuration, listening on a socket of the
#     folder; its ServerBin is a folder of links to the system's filters and backends plus the
#     capture backend (scripts/ci/capture_backend), which copies each job to a file;
#   - queues: "Financeiro" (the default) and "Recepcao", raw queues into the capture backend,
#     so that the file captured is exactly what reached the queue, and "PDF", a cups-pdf queue;
#   - a virtual display (Xvfb) with the openbox window manager, which maximises windows.
#
#   scripts/ci/services.sh start FOLDER   starts them and writes FOLDER/env (CUPS_SERVER,
#                                         DISPLAY, TOLMREPORTS_TEST_SERVICES, and XDG_CONFIG_HOME
#                                         and XDG_DATA_HOME so that no window stores the user's
#                                         own settings or recent files, and the MIME database
#                                         that GTK's file chooser reads changes with no other
#                                         program's) to be sourced
#   scripts/ci/services.sh stop FOLDER    stops what start started
set -euo pipefail
command=${1:?start or stop}
root=$(realpath -m "${2:?folder}")
here=$(cd "$(dirname "$0")" && pwd)

# The CI-only packages: the scheduler, its filters and cups-pdf, the virtual display, the
# window manager, xdotool and xwd.
PACKAGES=(cups-daemon cups-client cups-filters printer-driver-cups-pdf xvfb openbox xdotool x11-apps)

install_packages() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    local sudo=""
    [ "$(id -u)" = 0 ] || sudo=sudo
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update
    $sudo apt-get install -y --no-install-recommends "${missing[@]}"
  fi
}

start() {
  install_packages
  rm -rf "$root"
  mkdir -p "$root"/{etc/ppd,spool/tmp,cache,state,log,bin/backend,bin/filter,capture,pdf,data}
  chmod 0755 "$root" "$root/capture"
  # ServerBin: the system's programs, and the capture backend.
  for part in filter daemon monitor notifier driver cgi-bin; do
    [ -d /usr/lib/cups/$part ] && [ "$part" != filter ] && ln -s /usr/lib/cups/$part "$root/bin/$part"
  done
  for f in /usr/lib/cups/filter/*; do ln -s "$f" "$root/bin/filter/"; done
  for f in /usr/lib/cups/backend/*; do ln -s "$f" "$root/bin/backend/"; done
  cp "$here/capture_backend" "$root/bin/backend/capture"
  chmod 0755 "$root/bin/backend/capture"
  # As root, cupsd runs its filters and backends as "lp" (it refuses root for them): the
  # capture folders must be theirs to write.
  identity=""
  if [ "$(id -u)" != 0 ]; then
    identity="User $(id -un)
Group $(id -gn)"
  fi
  chmod 0777 "$root/capture" "$root/pdf"
  cat > "$root/etc/cups-files.conf" <<CONF
ServerRoot $root/etc
ServerBin $root/bin
DataDir /usr/share/cups
RequestRoot $root/spool
TempDir $root/spool/tmp
CacheDir $root/cache
StateDir $root/state
AccessLog $root/log/access_log
ErrorLog $root/log/error_log
PageLog $root/log/page_log
$identity
Sandboxing Relaxed
FileDevice Yes
CONF
  cat > "$root/etc/cupsd.conf" <<CONF
Listen $root/cups.sock
LogLevel warn
WebInterface No
Browsing No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
  /usr/sbin/cupsd -f -c "$root/etc/cupsd.conf" -s "$root/etc/cups-files.conf" > "$root/log/cupsd.out" 2>&1 &
  echo $! > "$root/cupsd.pid"
  export CUPS_SERVER="$root/cups.sock"
  for _ in $(seq 50); do lpstat -r > /dev/null 2>&1 && break; sleep 0.1; done
  lpstat -r > /dev/null
  lpadmin -p Financeiro -E -v "capture:$root/capture/Financeiro" -m raw 2> /dev/null
  lpadmin -p Recepcao -E -v "capture:$root/capture/Recepcao" -m raw 2> /dev/null
  if [ -x /usr/lib/cups/backend/cups-pdf ] && [ -f /usr/share/ppd/cups-pdf/CUPS-PDF_noopt.ppd ]; then
    lpadmin -p PDF -E -v cups-pdf:/ -P /usr/share/ppd/cups-pdf/CUPS-PDF_noopt.ppd -o pdftops-renderer-default=pdftops 2> /dev/null || true
  fi
  lpadmin -d Financeiro

  # The display: a free number from 90 up.
  display=90
  while [ -e /tmp/.X11-unix/X$display ] || [ -e /tmp/.X$display-lock ]; do display=$((display + 1)); done
  Xvfb :$display -screen 0 1280x800x24 -nolisten tcp > "$root/log/xvfb.out" 2>&1 &
  echo $! > "$root/xvfb.pid"
  for _ in $(seq 50); do [ -e /tmp/.X11-unix/X$display ] && break; sleep 0.1; done
  DISPLAY=:$display openbox > "$root/log/openbox.out" 2>&1 &
  echo $! > "$root/openbox.pid"
  sleep 0.5
  cat > "$root/env" <<ENV
export CUPS_SERVER=$root/cups.sock
export DISPLAY=:$display
export TOLMREPORTS_TEST_SERVICES=$root
export NO_AT_BRIDGE=1
export GSETTINGS_BACKEND=memory
export XDG_CONFIG_HOME=$root/config
export XDG_DATA_HOME=$root/data
ENV
  echo "services in $root: CUPS_SERVER=$root/cups.sock DISPLAY=:$display"
}

stop() {
  for name in openbox xvfb cupsd; do
    if [ -f "$root/$name.pid" ]; then
      kill "$(cat "$root/$name.pid")" 2> /dev/null || true
      rm -f "$root/$name.pid"
    fi
  done
}

case $command in
  start) start ;;
  stop) stop ;;
  *) echo "usage: $0 start|stop FOLDER" >&2; exit 2 ;;
esac
