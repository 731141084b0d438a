#!/usr/bin/env bash
# The site folder of the web build holds the page's files and nothing else, so that it can
# be copied to a web host as it is.
#   tests/web/site_files.sh SITE_DIR
set -u
site=${1:?usage: tests/web/site_files.sh SITE_DIR}
want="FONTS-NOTICE.txt index.html jox.data jox.js jox.svg jox.wasm
manifest.webmanifest page.js sw.js"
have=$(cd "$site" && find . -mindepth 1 -printf '%P\n' | LC_ALL=C sort | tr '\n' ' ')
want=$(printf '%s\n' $want | LC_ALL=C sort | tr '\n' ' ')
if [ "$have" != "$want" ]; then
    echo "FAIL the site folder $site holds: $have"
    echo "     instead of: $want"
    exit 1
fi
echo "ok   the site folder holds only the page's files"
