#!/usr/bin/env bash
# Checks that the generated files committed to the tree are what their
# generators make now: each generator writes into a scratch folder, and every
# file it writes must be in the tree with the same bytes. A generator changed
# without its output committed (or an output edited by hand) fails here.
#   scripts/check-generated.sh
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# generator | where its output is committed | what it is given: a folder of
# its own ("owned": every file there must be its), a folder it shares, or one file
# | what it reads, given before the output (optional)
generators=(
  "tools/badges/make_badges.py|content/Resources/Texture/GameResult|owned"
  "tools/sprites/make_ui_sprites.py|content/Resources/UI/Sprites|owned"
  "tools/menus/make_menu_animations.py|content/Resources|dir"
  "tools/icon/make_icon.py|packaging/kuvo.png|file"
  "tools/dancer/make_dancer.py|content/Resources|dir"
  "tools/covers/make_covers.py|content/Resources/UI/Covers|owned|content/songs.json"
)

status=0
checked=0
for row in "${generators[@]}"; do
  IFS='|' read -r generator committed kind input <<<"$row"
  out="$scratch/$(basename "$generator" .py)"
  mkdir -p "$out"
  target="$out"
  [ "$kind" = file ] && target="$out/$(basename "$committed")"
  inputs=()
  [ -n "$input" ] && inputs=("$input")
  if ! python3 "$generator" "${inputs[@]}" "$target" >"$out.log" 2>&1; then
    echo "check-generated: $generator failed:" >&2
    cat "$out.log" >&2
    status=1
    continue
  fi
  while IFS= read -r -d '' made; do
    rel="${made#"$out"/}"
    if [ "$kind" = file ]; then tree="$committed"; else tree="$committed/$rel"; fi
    checked=$((checked + 1))
    if [ ! -f "$tree" ]; then
      echo "check-generated: $generator makes $rel, which is not committed at $tree" >&2
      status=1
    elif ! cmp -s "$made" "$tree"; then
      echo "check-generated: $tree differs from what $generator makes now (run it and commit the result)" >&2
      status=1
    elif ! git ls-files --error-unmatch "$tree" >/dev/null 2>&1; then
      echo "check-generated: $tree matches $generator but is not tracked by git" >&2
      status=1
    fi
  done < <(find "$out" -type f -print0)
  if [ "$kind" = owned ]; then
    while IFS= read -r tracked; do
      if [ ! -f "$out/${tracked#"$committed"/}" ]; then
        echo "check-generated: $tracked is in $generator's folder but it no longer makes it" >&2
        status=1
      fi
    done < <(git ls-files -- "$committed")
  fi
done
[ "$status" = 0 ] && echo "check-generated: $checked generated files match their generators" >&2
exit "$status"
