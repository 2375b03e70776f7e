#!/usr/bin/env bash
# Makes the two cue sounds from nothing but sine tones, with sox. Run from this folder.
# Each cue is two notes (60 ms, then 90 ms) with short fades, 44.1 kHz mono 16-bit, at half scale.
set -euo pipefail
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
note() { sox -n -r 44100 -c 1 -b 16 "$tmp/$1.wav" synth "$2" sine "$3" fade q 0.005 "$2" "$4" vol 0.5; }
note a 0.06 660 0.01
note b 0.09 990 0.04
sox "$tmp/a.wav" "$tmp/b.wav" ListeningStart.wav   # rising: listening begins
note c 0.06 990 0.01
note d 0.09 660 0.04
sox "$tmp/c.wav" "$tmp/d.wav" ListeningEnd.wav     # falling: listening ends
