#!/usr/bin/env bash
# Fails when libquorrel.so exports a symbol outside namespace quorrel, or an internal (detail) one.
set -euo pipefail
lib=$1
symbols=$(nm -D --defined-only -C "$lib" | awk '{ $1=""; $2=""; sub(/^  /, ""); print }')
[ -n "$symbols" ] || { echo "no exported symbols in $lib"; exit 1; }
bad=$(printf '%s\n' "$symbols" | grep -v -E '^(QUORREL_1|(typeinfo for |typeinfo name for |vtable for |non-virtual thunk to )?quorrel::)' || true)
internal=$(printf '%s\n' "$symbols" | grep -E 'quorrel::detail::' || true)
if [ -n "$bad$internal" ]; then
  echo "unexpected exports:"; printf '%s\n' "$bad" "$internal"; exit 1
fi
for expected in 'quorrel::QUORAuthClient::QUORAuthClient' 'typeinfo for quorrel::QUORApiError' \
                'vtable for quorrel::QUORTokenStore' 'quorrel::QUORAuthApiOtp::start'; do
  # A here-string, not a pipe: grep -q stops reading early, and pipefail would take the writer's SIGPIPE for
  # a failure.
  grep -q -F "$expected" <<<"$symbols" || { echo "missing export: $expected"; exit 1; }
done
echo "$(printf '%s\n' "$symbols" | wc -l) exported symbols, all public"
