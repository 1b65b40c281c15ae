#!/usr/bin/env bash
# The link step of the one-definition check (CORVANE_ODR_CHECK): runs the
# link command it is given, shows what the link said, and fails when g++
# reported two different definitions of one type in the program (-Wodr) or
# two declarations of one function or variable with different types
# (-Wlto-type-mismatch). Left out are the frames g++ makes for coroutines
# defined in headers: it names their temporaries per translation unit, so
# the frames of one coroutine always differ by those names.
set -uo pipefail
said=$("$@" 2>&1)
status=$?
[ -n "$said" ] && printf '%s\n' "$said" >&2
[ "$status" -ne 0 ] && exit "$status"
doubles=$(printf '%s\n' "$said" | grep -E '\[-W(odr|lto-type-mismatch)\]' | grep -vE "\.Frame['’]")
if [ -n "$doubles" ]; then
  echo "One program holds two different definitions of one name:" >&2
  printf '%s\n' "$doubles" >&2
  # The output stays unbuilt, so that the next build checks it again.
  for ((i = 1; i <= $#; i++)); do
    if [ "${!i}" = "-o" ]; then
      next=$((i + 1))
      rm -f "${!next}"
    fi
  done
  exit 1
fi
exit 0
