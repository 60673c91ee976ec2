#!/usr/bin/env bash
# Checks that every tracked C++ source is formatted with the root .clang-format; lists the files that
# are not and fails. `clang-format -i FILE` fixes one.
set -euo pipefail
cd "$(dirname "$0")/.."

CLANG_FORMAT=${CLANG_FORMAT:-clang-format}
if ! command -v "$CLANG_FORMAT" >/dev/null; then
  echo "check_format: $CLANG_FORMAT not found (scripts/install_deps.sh installs it)" >&2
  exit 2
fi

# One clang-format per file, on every core; a file is named when clang-format would change it.
bad=$(git ls-files -z -- '*.cpp' '*.h' |
  xargs -0 -r -P "$(nproc)" -I{} sh -c '"$0" --dry-run --Werror "$1" >/dev/null 2>&1 || echo "$1"' \
    "$CLANG_FORMAT" {} | sort)

if [ -n "$bad" ]; then
  echo "Files not formatted with .clang-format:" >&2
  echo "$bad" | sed 's/^/  /' >&2
  exit 1
fi
echo "check_format: all tracked .cpp/.h files are formatted"
