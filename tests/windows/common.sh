# Shared helpers of the Windows tests that drive tagsplice.exe under Wine
# from the shell: $1 is the .exe, $2 the emulator (wine64). Builds on the
# helpers of the POSIX safety tests.
source "$(dirname "$0")/../safety/common.sh" "$1"
wine=$2
command -v "$wine" >/dev/null || [ -x "$wine" ] || { echo "no $wine"; exit 77; }

# run_exe ARG...: runs tagsplice.exe under Wine.
run_exe() { "$wine" "$tool" "$@"; }

# windows_path PATH: the Wine name of a Linux path (drive Z: is /).
windows_path() { printf 'Z:%s' "$1"; }

# crlf IN OUT: OUT is IN with every LF written as CR LF, as the Windows
# build writes an edited file.
crlf() { perl -pe 's/\n/\r\n/' "$1" > "$2"; }
