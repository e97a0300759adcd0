#!/usr/bin/env bash
# `cmake --install` into a temporary prefix: the program, its menu entry (valid, naming the icon,
# the picture types and the installed program by its full path), the icon in the hicolor theme and
# the documentation land where a desktop looks for them; a prefix with a space gives a valid entry.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
fail=0
for f in bin/vireldo share/applications/vireldo.desktop share/icons/hicolor/scalable/apps/vireldo.svg \
         share/doc/vireldo/README.md share/doc/vireldo/scripting.md \
         share/doc/vireldo/examples/folder-summary.pas share/doc/vireldo/examples/tag-portraits.pas; do
    if [ ! -f "$prefix/$f" ]; then
        echo "not installed: $f" >&2
        fail=1
    fi
done
[ -x "$prefix/bin/vireldo" ] || { echo "bin/vireldo is not executable" >&2; fail=1; }
desktop=$prefix/share/applications/vireldo.desktop
grep -qxF "Exec=$prefix/bin/vireldo -f %f" "$desktop" || { echo "Exec line" >&2; fail=1; }
grep -qxF "TryExec=$prefix/bin/vireldo" "$desktop" || { echo "TryExec line" >&2; fail=1; }
grep -qx 'Icon=vireldo' "$desktop" || { echo "Icon line" >&2; fail=1; }
grep -q '^MimeType=.*image/jpeg;.*image/png;' "$desktop" || { echo "MimeType line" >&2; fail=1; }
# No debug data in the installed program.
if readelf -S "$prefix/bin/vireldo" | grep -qE '\.debug_(info|line|str)|\.gnu_debuglink'; then
    echo "the installed program carries debug data" >&2
    fail=1
fi
# The set-up script installs the validator; without it (a machine set up by hand) the rest stands.
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$desktop" || fail=1
    spaced="$prefix/with space"
    cmake --install "$build" --prefix "$spaced" >/dev/null
    grep -qxF "Exec=\"$spaced/bin/vireldo\" -f %f" "$spaced/share/applications/vireldo.desktop" ||
        { echo "Exec line of a prefix with a space" >&2; fail=1; }
    desktop-file-validate "$spaced/share/applications/vireldo.desktop" || fail=1
    # "Open with" lists the program for pictures at once: the entries' cache names it.
    grep -q '^image/jpeg=.*vireldo.desktop' "$prefix/share/applications/mimeinfo.cache" ||
        { echo "mimeinfo.cache does not list vireldo.desktop for image/jpeg" >&2; fail=1; }
else
    echo "desktop-file-validate not found; the entry was not validated" >&2
fi
exit $fail
