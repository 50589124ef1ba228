#!/usr/bin/env bash
# Wraps a PNG of at most 256x256 pixels into an .ico file as its one image (the PNG-compressed
# icon format of Windows Vista and later). Usage: png-to-ico.sh IN.png OUT.ico
set -euo pipefail
in=$1 out=$2
# The PNG signature, then the IHDR chunk whose data starts with the 32-bit big-endian size.
[[ "$(od -An -tx1 -N8 "$in" | tr -d ' \n')" == 89504e470d0a1a0a ]] || { echo "$in: not a PNG" >&2; exit 1; }
read -r width height < <(od -An -tu1 -j16 -N8 "$in" |
  awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4, $5 * 16777216 + $6 * 65536 + $7 * 256 + $8 }')
if ((width < 1 || width > 256 || height < 1 || height > 256)); then
  echo "$in: ${width}x${height} does not fit an icon" >&2
  exit 1
fi
size=$(stat -c %s "$in")
le16() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $(($1 >> 8 & 255)))"; }
le32() { le16 $(($1 & 65535)); le16 $(($1 >> 16)); }
byte() { printf "\\x$(printf %02x $(($1 & 255)))"; }
{
  le16 0; le16 1; le16 1                        # icon directory: reserved, type icon, one image
  byte "$width"; byte "$height"; byte 0; byte 0 # 256 is written as 0
  le16 1; le16 32; le32 "$size"; le32 22        # planes, bits per pixel, bytes, offset
  cat "$in"
} >"$out.tmp"
mv -- "$out.tmp" "$out"
