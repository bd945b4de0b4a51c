# Sourced by scripts/setup: the page script's lint tools (scripts/pins), gathered into one
# node_modules folder of the dependency cache, $cache/js-lint, so that they find each other.
# Copies, not links: Node resolves a package's own requires from its real path. A stamp of
# the pinned sums tells when the folder must be gathered again.
js_lint_names=(ACORN ESLINT_SCOPE ESRECURSE ESTRAVERSE)
js_lint_stamp=""
for js_lint_name in "${js_lint_names[@]}"; do js_lint_stamp+="${pins[${js_lint_name}_SHA256]} "; done
if [[ ! -f $cache/js-lint/.stamp || $(<"$cache/js-lint/.stamp") != "$js_lint_stamp" ]]; then
  rm -rf "$cache/js-lint.tmp"
  mkdir -p "$cache/js-lint.tmp/node_modules"
  for js_lint_name in "${js_lint_names[@]}"; do
    fetch_pinned "$js_lint_name"
    cp -R "$(pinned_dir "$js_lint_name")/package" "$cache/js-lint.tmp/node_modules/${pins[${js_lint_name}_PACKAGE]}"
  done
  echo "$js_lint_stamp" >"$cache/js-lint.tmp/.stamp"
  rm -rf "$cache/js-lint"
  mv "$cache/js-lint.tmp" "$cache/js-lint"
fi
unset js_lint_names js_lint_stamp js_lint_name
