# Sourced by the set-up scripts: install_packages PACKAGE... installs with apt-get those of the
# Debian packages named that are not installed yet (as root, or through sudo), and does
# nothing when all are. SUDO is left set for the caller's own commands.
SUDO=""
[ "$(id -u)" = 0 ] || SUDO=sudo
install_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
}
