# shellcheck shell=bash
# Wine, which runs the Windows build's programs here: a prepared prefix, and its server kept running
# for a run of tests. Sourced after common.sh; depends on Debian's wine64 and scripts/wine64.

NORVO_WINE="$NORVO_ROOT/scripts/wine64"  # Wine's 64-bit loader (not on PATH), started reliably
NORVO_WINESERVER="/usr/lib/wine/wineserver"

# norvo_wine_prefix DIR: makes DIR a ready Wine prefix (once) and exports WINEPREFIX and the settings
# every run under Wine needs: errors shown (a missing DLL shows only as status 53 otherwise), no
# Mono or Gecko prompts, a crash ending the process with a failing status (with Wine's debugger
# hook on, a crashed program exits with status 0), and windows that need no window manager (with
# one, SDL_Quit stalls two seconds).
norvo_wine_prefix() {
  export WINEPREFIX="$1" WINEDEBUG="${NORVO_WINEDEBUG:-fixme-all}" WINEDLLOVERRIDES="mscoree,mshtml="
  if [ ! -f "$WINEPREFIX/.norvo-ready" ]; then
    mkdir -p "$WINEPREFIX"
    "$NORVO_WINE" wineboot --init >/dev/null 2>&1 &&
      "$NORVO_WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 &&
      "$NORVO_WINE" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /d false /f \
        >/dev/null 2>&1 || { echo "Could not set up the Wine prefix $WINEPREFIX" >&2; return 1; }
    "$NORVO_WINESERVER" -w
    touch "$WINEPREFIX/.norvo-ready"
  fi
}

# norvo_wine_start DIR: the prefix above with its server and system processes kept running until
# norvo_wine_stop. Started here, with their output nowhere: started by a test, they would inherit
# its output pipes and hold them open long after the test ended.
norvo_wine_start() {
  norvo_wine_prefix "$1" || return 1
  norvo_wine_stop  # a server left behind by an interrupted run
  "$NORVO_WINESERVER" -p || return 1
  "$NORVO_WINE" cmd /c exit >/dev/null 2>&1 </dev/null
}

norvo_wine_stop() {
  [ -n "${WINEPREFIX:-}" ] || return 0
  "$NORVO_WINESERVER" -k 2>/dev/null || true  # fails when no server runs
  "$NORVO_WINESERVER" -w 2>/dev/null || true
}
