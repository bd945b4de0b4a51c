# Sourced by scripts/setup (which defines fetch_pinned, pinned_dir, $pins, $cache and $here).
# The Urdu web font of the pages: a pinned npm tarball in the dependency cache,
# never committed. The page-file table (app/CMakeLists.txt) embeds its two files
# straight from the cache.
fetch_pinned URDU_FONT
ORVANE_URDU_FONT_DIR="$(pinned_dir URDU_FONT)/${pins[URDU_FONT_SOURCE]}"
export ORVANE_URDU_FONT_DIR
for want in "$ORVANE_URDU_FONT_DIR/files/noto-nastaliq-urdu-arabic-400-normal.woff2" "$ORVANE_URDU_FONT_DIR/LICENSE"; do
  if [[ ! -f $want ]]; then
    echo "setup: $want is missing from the font package; refusing to go on" >&2
    exit 1
  fi
done
