#!/bin/sh
# wine_run.sh WIN_BUILD COMMAND... -- runs COMMAND (normally the Linux-built e2e_tests) with
# every end-to-end case driven by WIN_BUILD/rlload_host.exe under wine, so that the same cases
# run rlload.dll.
#
# Wine is kept quiet and quick: no debug channels, no display, no prompts for add-ons; a
# 32-bit prefix made once inside WIN_BUILD; and one wine server kept alive for the whole run,
# so that each case costs a program start and not a wine start-up. The server is stopped
# again at the end.
set -eu
if [ "${1-}" = --help ]; then
    echo "Usage: sh tests/support/wine_run.sh WIN_BUILD COMMAND..."
    echo "Runs COMMAND (the end-to-end tests) with every driver run made by"
    echo "WIN_BUILD/rlload_host.exe and rlload.dll under wine."
    exit 0
fi
win_build=$(cd "$1" && pwd)
shift

export WINEPREFIX="$win_build/wineprefix"
export WINEARCH=win32
export WINEDEBUG=-all
# No add-on prompts (mono, gecko), and no menu entries written into $HOME.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY

if [ ! -f "$WINEPREFIX/.rlload-ready" ]; then
    echo "wine_run: making the wine prefix $WINEPREFIX (once)"
    rm -rf "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1
    # The host window is message-only: no graphics driver is needed.
    wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
    wineserver -w
    touch "$WINEPREFIX/.rlload-ready"
fi

# Command-line arguments pass from here to the Windows program through the locale's character
# set; in a Latin-1 locale bytes from 0xA0 up arrive as the same bytes of code page 1252, as a
# host on Windows would hand them over (in a UTF-8 locale they would arrive as "?").
locale_dir="$win_build/locale"
if [ ! -d "$locale_dir/en_US.ISO-8859-1" ]; then
    mkdir -p "$locale_dir"
    localedef -i en_US -f ISO-8859-1 "$locale_dir/en_US.ISO-8859-1" >/dev/null 2>&1 ||
        echo "wine_run: cannot make a Latin-1 locale (Debian: locales); non-ASCII arguments will not pass"
fi
if [ -d "$locale_dir/en_US.ISO-8859-1" ]; then
    export LOCPATH="$locale_dir" LC_ALL=en_US.ISO-8859-1
fi

wineserver -p 2>/dev/null || true # already running: fine, it is this prefix's
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT INT TERM

export RLLOAD_DRIVER_CMD="wine $win_build/rlload_host.exe"
export RLLOAD_UNDER_WINE=1
start=$(date +%s)
status=0
"$@" || status=$?
echo "wine_run: the run under wine took $(( $(date +%s) - start )) s"
exit $status
