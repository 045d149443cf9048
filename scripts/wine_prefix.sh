# Sourced by the scripts that run Windows programs under Wine: makes a 32-bit prefix for this
# run (removed at exit), as the hosts' machines are set up: Brazilian Portuguese regional
# settings (Wine takes them from LANG at start), Wine's Tahoma, and Arial served by Liberation
# Sans through the font mapper's replacements. One wine server stays up for the whole run
# (wineserver -p), so that each program starts in milliseconds rather than seconds. Wine's menu
# builder is off: it would write menu entries and MIME types into the user's XDG data folder
# and rebuild the MIME database there, under the GTK programs running beside the prefix.
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/tolmreports-wine-XXXXXX")
export WINEPREFIX WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export LC_ALL=pt_BR.UTF-8 LANG=pt_BR.UTF-8
tolmreports_wine_cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap tolmreports_wine_cleanup EXIT

wineserver -p  # before the first program, which would otherwise start a server of its own
wineboot -i >/dev/null 2>&1
tolmreports_fonts="$WINEPREFIX/drive_c/windows/Fonts"
mkdir -p "$tolmreports_fonts"
for f in /usr/share/wine/fonts/*.ttf /usr/share/fonts/truetype/liberation/LiberationSans-*.ttf; do
  if [ -e "$f" ]; then ln -sf "$f" "$tolmreports_fonts/"; fi
done
wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v Arial /t REG_SZ /d 'Liberation Sans' /f >/dev/null 2>&1
# The registry written to the prefix's files now rather than half a minute later: a test that
# needs a prefix of its own (one without printers) copies them. Ending the server writes it.
# The next server, and the prefix's services after it, start here with their output going
# nowhere: started by the first test, they would hold its output open after it ends.
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
wineserver -p
wineboot >/dev/null 2>&1
