# Sourced by scripts/setup (which defines fetch, $cache and $here).
# The Urdu web font of the pages: a pinned npm tarball in the dependency cache,
# never committed. The page-file table (app/CMakeLists.txt) embeds its two files
# straight from the cache.
fetch @fontsource/noto-nastaliq-urdu@5.3.0 80690ba85bdfbd96769337da894e1485a0b4aa597cb28a04f1b26e14487847e2 noto-nastaliq-urdu-5.3.0
ORVANE_URDU_FONT_DIR="$cache/noto-nastaliq-urdu-5.3.0/package"
export ORVANE_URDU_FONT_DIR
for want in "$ORVANE_URDU_FONT_DIR/files/noto-nastaliq-urdu-arabic-400-normal.woff2" "$ORVANE_URDU_FONT_DIR/LICENSE"; do
  if [[ ! -f $want ]]; then
    echo "setup: $want is missing from the font package; refusing to go on" >&2
    exit 1
  fi
done
