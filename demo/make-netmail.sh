#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Writes the stored messages described in a text like netmail.txt into a directory:
#   make-netmail.sh netmail.txt DIR
# Each block becomes N.MSG in FTS-0001 form: a 190-byte header (names 36 bytes,
# subject 72, date 20, 16-bit words little-endian), the text lines each ended by CR,
# and one NUL.
set -euo pipefail
export LC_ALL=C

[ $# -eq 2 ] || { echo "usage: make-netmail.sh TEXT DIR" >&2; exit 2; }
src=$1 dir=$2
[ -d "$dir" ] || { echo "make-netmail.sh: no directory $dir" >&2; exit 1; }

fail() { echo "make-netmail.sh: $src:$lineno: $*" >&2; exit 1; }

# A 16-bit number, low byte first.
u16() {
  printf "\\$(printf '%03o' $(($1 & 255)))\\$(printf '%03o' $((($1 >> 8) & 255)))"
}

# A text in a field of $2 bytes, NUL-filled; it must leave room for one NUL.
field() {
  [ ${#1} -lt "$2" ] || fail "\"$1\" does not fit a field of $2 bytes"
  printf '%s' "$1"
  head -c $(($2 - ${#1})) /dev/zero
}

attrBits() {
  local bits=0 name
  for name in $1; do
    case $name in
      Private) bits=$((bits | 0x0001)) ;;
      Crash) bits=$((bits | 0x0002)) ;;
      Recd) bits=$((bits | 0x0004)) ;;
      Sent) bits=$((bits | 0x0008)) ;;
      FileAttached) bits=$((bits | 0x0010)) ;;
      InTransit) bits=$((bits | 0x0020)) ;;
      Orphan) bits=$((bits | 0x0040)) ;;
      KillSent) bits=$((bits | 0x0080)) ;;
      Local) bits=$((bits | 0x0100)) ;;
      HoldForPickup) bits=$((bits | 0x0200)) ;;
      FileRequest) bits=$((bits | 0x0800)) ;;
      *) fail "unknown attribute $name" ;;
    esac
  done
  echo "$bits"
}

netOf() { echo "${1%/*}"; }
nodeOf() { echo "${1#*/}"; }

writeMessage() {
  local out="$dir/$msg.MSG"
  [ -n "$from" ] && [ -n "$to" ] && [ -n "$orig" ] && [ -n "$dest" ] ||
    fail "message $msg lacks From, To, Orig or Dest"
  {
    field "$from" 36
    field "$to" 36
    field "$subject" 72
    field "$date" 20
    u16 0                        # times read
    u16 "$(nodeOf "$dest")"
    u16 "$(nodeOf "$orig")"
    u16 0                        # cost
    u16 "$(netOf "$orig")"
    u16 "$(netOf "$dest")"
    head -c 8 /dev/zero          # fill
    u16 0                        # reply to
    u16 "$(attrBits "$attr")"
    u16 0                        # next reply
    printf '%s' "$text"
    printf '\0'
  } >"$out"
}

msg="" lineno=0 intext=0
while IFS= read -r line || [ -n "$line" ]; do
  lineno=$((lineno + 1))
  if [ $intext -eq 1 ]; then
    if [ "$line" = "." ]; then
      writeMessage
      intext=0 msg=""
    else
      text+="${line//^A/$'\001'}"$'\r'
    fi
    continue
  fi
  case $line in
    '' | '#'*) continue ;;
  esac
  key=${line%% *}
  value=${line#"$key"}
  value=${value#"${value%%[! ]*}"}
  case $key in
    Msg) msg=$value from="" to="" orig="" dest="" subject="" date="" attr="" text="" ;;
    From) from=$value ;;
    To) to=$value ;;
    Orig) orig=$value ;;
    Dest) dest=$value ;;
    Subject) subject=$value ;;
    Date) date=$value ;;
    Attr) attr=$value ;;
    Text:) [ -n "$msg" ] || fail "Text: outside a message"; intext=1 ;;
    *) fail "unknown line: $line" ;;
  esac
done <"$src"
[ $intext -eq 0 ] || fail "the text of message $msg does not end with a line \".\""
