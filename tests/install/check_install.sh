#!/usr/bin/env bash
# Installs a build into a temporary prefix and checks what a desktop needs from it: both
# programs, the desktop entry and the metainfo (validated), the icons in the hicolor theme.
set -euo pipefail
build=$1
with_ui=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
id=net.example.brindle
expected=(
    bin/brindle-cli
    share/applications/$id.desktop
    share/metainfo/$id.metainfo.xml
    share/icons/hicolor/scalable/apps/$id.svg
)
if [ "$with_ui" = ON ]; then
    expected+=(bin/brindle)
fi
for size in 16 22 24 32 48 64 128 256; do
    expected+=(share/icons/hicolor/${size}x${size}/apps/$id.png)
done
for file in "${expected[@]}"; do
    if [ ! -s "$prefix/$file" ]; then
        echo "not installed: $file" >&2
        exit 1
    fi
done
desktop-file-validate "$prefix/share/applications/$id.desktop"
appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml"
# The installed programs run from where they were put.
"$prefix/bin/brindle-cli" --home "$prefix" list >/dev/null
if [ "$with_ui" = ON ]; then
    "$prefix/bin/brindle" --version >/dev/null
fi
echo "installed and valid: ${#expected[@]} files"
